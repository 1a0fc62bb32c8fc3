#include "flexbuttons/extension_numbers_now.h"

#include "flexbuttons/key_references.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"

namespace pbx {

namespace {

// The blocks the numbers depend on, in order: the extension table's, then the
// numbering plan's (each as GetBlock gives it: the working copy while editing).
template <class F>
void ForEachBlock(const TTableRegistry& tables, F f) {
    for (const TPbxBaseData* t : {static_cast<const TPbxBaseData*>(tables.ExtParameters),
                                  static_cast<const TPbxBaseData*>(tables.FlexNumber)}) {
        if (t == nullptr) continue;
        for (int i = 0; i < static_cast<int>(t->Blocks.size()); ++i) f(t->GetBlock(i));
    }
}

}  // namespace

const std::vector<std::string>& TExtensionNumbersNow::Get(const TTableRegistry& tables) {
    const int count = tables.ExtParameters != nullptr ? tables.ExtParameters->ExtCount : -1;
    bool same = Known && count == SeenCount;
    std::size_t n = 0;
    ForEachBlock(tables, [&](const ByteString& block) {
        same = same && n < Seen.size() && Seen[n] == block;
        ++n;
    });
    if (same && n == Seen.size()) return Numbers;
    Seen.clear();
    ForEachBlock(tables, [&](const ByteString& block) { Seen.push_back(block); });
    SeenCount = count;
    Known = true;
    Numbers = ExtensionNumbers(tables);
    return Numbers;
}

}  // namespace pbx
