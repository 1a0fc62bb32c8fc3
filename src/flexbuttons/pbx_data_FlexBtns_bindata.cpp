/*
 * Resets a key record to its defaults while keeping its button number.
 */
#include "flexbuttons/pbx_data_FlexBtns_bindata.h"

namespace pbx {

void TFBFbinData::Clear() { *this = TFBFbinData(BtnNumber); }

}  // namespace pbx
