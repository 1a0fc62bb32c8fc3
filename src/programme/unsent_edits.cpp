#include "programme/unsent_edits.h"

#include <stdexcept>

namespace pbx {

TPbxIdentity TPbxIdentity::Of(const TKXTDAcomm&, const std::string&) { throw std::logic_error("not built yet"); }
std::string TPbxIdentity::DifferenceFrom(const TPbxIdentity&) const { throw std::logic_error("not built yet"); }
uint64_t StableRecordHash(const ByteString&) { throw std::logic_error("not built yet"); }
bool TTableEdits::Empty() const { return Blocks.empty(); }
bool TUnsentEdits::Empty() const { return Tables.empty(); }
int TUnsentEdits::RecordCount() const { return 0; }
const TTableEdits* TUnsentEdits::Find(const std::string&) const { return nullptr; }
TTableEdits CollectTableEdits(const TPbxBaseData&, const std::string&, int, const std::vector<ByteString>&) {
    throw std::logic_error("not built yet");
}
TUnsentEdits CollectUnsentEdits(const TTableRegistry&, const TPbxIdentity&) { throw std::logic_error("not built yet"); }

}  // namespace pbx
