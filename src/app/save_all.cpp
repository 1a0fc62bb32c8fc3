/*
 * Builds both sheets in one workbook in memory, extensions first, and writes the file only as the
 * last step, so a failure while loading rows comes before the path is touched.
 */
#include "app/save_all.h"

#include <stdexcept>

#include "views/frame_MainExtList.h"
#include "views/frame_SpeedDial.h"
#include "workbook/workbook.h"

namespace pbx {

bool SaveAllToWorkbook(const TTableRegistry& tables, const std::string& path) {
    // Checked up front because the tables are dereferenced below.
    if (!tables.ExtParameters || !tables.FlexNumber || !tables.SpeedDials)
        throw std::logic_error("Save all: the extension and speed-dial tables are not available");
    TWorkbook book;
    {
        TMainExtDSlist rows;
        rows.LoadFromTable(*tables.ExtParameters, *tables.FlexNumber);
        rows.AddToWorkbook(book);
    }
    {
        TSpeedDialDSlist rows;
        rows.LoadFromTable(*tables.SpeedDials);
        rows.AddToWorkbook(book);
    }
    book.WriteToFile(path);
    return true;
}

}  // namespace pbx
