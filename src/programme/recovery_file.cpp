#include "programme/recovery_file.h"

namespace pbx {

std::string RecoveryFileName(int, const std::string&) { throw ERecoveryFileError("not built yet"); }
std::string RecoveryFilePath(const std::string&, int, const std::string&) { throw ERecoveryFileError("not built yet"); }
void WriteRecoveryFile(const std::string&, const TUnsentEdits&) { throw ERecoveryFileError("not built yet"); }
std::optional<TUnsentEdits> LoadRecoveryFile(const std::string&) { throw ERecoveryFileError("not built yet"); }
std::string RecoveryRefusal(const TUnsentEdits&, const TPbxIdentity&) { throw ERecoveryFileError("not built yet"); }
void RemoveRecoveryFile(const std::string&) { throw ERecoveryFileError("not built yet"); }

}  // namespace pbx
