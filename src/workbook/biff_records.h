#pragma once
// BIFF8 record numbers and sizes used by the writer and the reader.
#include <cstdint>

namespace pbx::workbook_detail::biff {

inline constexpr uint16_t BOF = 0x0809;
inline constexpr uint16_t EOF_ = 0x000A;
inline constexpr uint16_t CONTINUE = 0x003C;
inline constexpr uint16_t CODEPAGE = 0x0042;
inline constexpr uint16_t DATEMODE = 0x0022;
inline constexpr uint16_t FILEPASS = 0x002F;
inline constexpr uint16_t FONT = 0x0031;
inline constexpr uint16_t FORMAT = 0x041E;
inline constexpr uint16_t XF = 0x00E0;
inline constexpr uint16_t STYLE = 0x0293;
inline constexpr uint16_t PALETTE = 0x0092;
inline constexpr uint16_t SST = 0x00FC;
inline constexpr uint16_t EXTSST = 0x00FF;
inline constexpr uint16_t BOUNDSHEET = 0x0085;
inline constexpr uint16_t DIMENSIONS = 0x0200;
inline constexpr uint16_t ROW = 0x0208;
inline constexpr uint16_t WINDOW1 = 0x003D;
inline constexpr uint16_t WINDOW2 = 0x023E;

// Cell records.
inline constexpr uint16_t LABELSST = 0x00FD;
inline constexpr uint16_t LABEL = 0x0204;
inline constexpr uint16_t RSTRING = 0x00D6;
inline constexpr uint16_t NUMBER = 0x0203;
inline constexpr uint16_t RK = 0x027E;
inline constexpr uint16_t MULRK = 0x00BD;
inline constexpr uint16_t FORMULA = 0x0006;
inline constexpr uint16_t STRING = 0x0207;
inline constexpr uint16_t BOOLERR = 0x0205;
inline constexpr uint16_t BLANK = 0x0201;
inline constexpr uint16_t MULBLANK = 0x00BE;

// BOF versions and substream kinds.
inline constexpr uint16_t BiffVersion8 = 0x0600;
inline constexpr uint16_t BiffVersion5 = 0x0500;
inline constexpr uint16_t SubstreamGlobals = 0x0005;
inline constexpr uint16_t SubstreamWorksheet = 0x0010;

// Largest payload of one record; longer data go on in CONTINUE records.
inline constexpr size_t MaxRecordData = 8224;

}  // namespace pbx::workbook_detail::biff
