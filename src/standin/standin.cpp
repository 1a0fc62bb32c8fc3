// Temporary stand-in for the communication object's out-of-line members
// (replaced when the wire branch delivers the communication object).
#include "protocol/record_values.h"
#include "protocol/CommKXTDA.h"
namespace pbx {
// The virtual destructor lets a derived object be deleted through a TPipe pointer.
class TPipe { public: virtual ~TPipe() = default; };
TKXTDAcomm::TKXTDAcomm() = default;
TKXTDAcomm::~TKXTDAcomm() = default;
void TKXTDAcomm::CreateLink(int) {}
// Reports failure and empties the output, so the caller finds no data left from an earlier read.
bool TKXTDAcomm::ReadBlock(const ByteString&, int, int, int, ByteString& d) { d.clear(); return false; }
bool TKXTDAcomm::WriteBlock(const ByteString&, int, int, int, const ByteString&, int, bool) { return false; }
bool TKXTDAcomm::ReadWholeBlock(const ByteString&, ByteString& d) { d.clear(); return false; }
bool TKXTDAcomm::WriteWholeBlock(const ByteString&, const ByteString&) { return false; }
// The handler is optional and is tested before the call, so an event nobody listens to is dropped.
// The other two events work the same way.
void TKXTDAcomm::RaiseTransferStart(const ByteString& c, int t) { if (OnTransferStart) OnTransferStart(*this, c, t); }
void TKXTDAcomm::RaiseTransferProgress(int d) { if (OnTransferProgress) OnTransferProgress(*this, d); }
void TKXTDAcomm::RaiseTransferEnd(bool s) { if (OnTransferEnd) OnTransferEnd(*this, s); }
}  // namespace pbx
