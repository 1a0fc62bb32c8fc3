// Temporary stand-in (replaced by the wire branch).
#include "standin/record_values.h"
#include "protocol/CommKXTDA.h"
namespace pbx {
class TPipe { public: virtual ~TPipe() = default; };
ByteString BEWord(uint16_t v) { return Bytes({v >> 8, v & 0xFF}); }
ByteString BELong(uint32_t v) { return Bytes({int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)}); }
uint16_t GetBEWord(const ByteString& s, int p) {
    if (p < 1 || static_cast<size_t>(p) >= s.size()) return 0;
    return static_cast<uint16_t>(ByteAt(s, p - 1) * 256 + ByteAt(s, p));
}
uint32_t GetBELong(const ByteString& s, int p) {
    if (p < 1 || static_cast<size_t>(p) + 3 > s.size()) return 0;
    return (uint32_t(ByteAt(s, p - 1)) << 24) | (uint32_t(ByteAt(s, p)) << 16) | (uint32_t(ByteAt(s, p + 1)) << 8) | ByteAt(s, p + 2);
}
void PutBEWord(ByteString& s, int p, uint16_t v) {
    if (p < 1 || static_cast<size_t>(p) >= s.size()) return;
    s[p - 1] = char(v >> 8); s[p] = char(v & 0xFF);
}
uint8_t SetNibble(uint8_t b, uint8_t v, bool high) { return high ? uint8_t((v << 4) | (b & 0x0F)) : uint8_t((v & 0x0F) | (b & 0xF0)); }
static bool Blank(char c) { return static_cast<uint8_t>(c) < 33; }
ByteString ReadCountedText(const ByteString& s, int p, int cap) {
    if (p < 1 || static_cast<size_t>(p) >= s.size()) return {};
    int n = ByteAt(s, p - 1);
    if (n > cap) n = cap;
    ByteString t = s.substr(p, n);
    size_t a = 0, b = t.size();
    while (a < b && Blank(t[a])) ++a;
    while (b > a && Blank(t[b - 1])) --b;
    return t.substr(a, b - a);
}
ByteString WriteCountedText(const ByteString& s, const ByteString& text, int p, int w) {
    if (p < 1 || static_cast<long>(s.size()) + 1 < static_cast<long>(p) + w) return s;
    ByteString f(1, char(text.size() % 256));
    f += text;
    if (static_cast<int>(f.size()) < w) f.append(w - f.size(), char(0xFF));
    f.resize(w);
    ByteString r = s;
    r.replace(p - 1, w, f);
    return r;
}
TKXTDAcomm::TKXTDAcomm() = default;
TKXTDAcomm::~TKXTDAcomm() = default;
void TKXTDAcomm::CreateLink(int) {}
bool TKXTDAcomm::ReadBlock(const ByteString&, int, int, int, ByteString& d) { d.clear(); return false; }
bool TKXTDAcomm::WriteBlock(const ByteString&, int, int, int, const ByteString&, int, bool) { return false; }
bool TKXTDAcomm::ReadWholeBlock(const ByteString&, ByteString& d) { d.clear(); return false; }
bool TKXTDAcomm::WriteWholeBlock(const ByteString&, const ByteString&) { return false; }
void TKXTDAcomm::RaiseTransferStart(const ByteString& c, int t) { if (OnTransferStart) OnTransferStart(*this, c, t); }
void TKXTDAcomm::RaiseTransferProgress(int d) { if (OnTransferProgress) OnTransferProgress(*this, d); }
void TKXTDAcomm::RaiseTransferEnd(bool s) { if (OnTransferEnd) OnTransferEnd(*this, s); }
}  // namespace pbx
