// The compound file through Windows' own structured storage (ole32), held in
// memory: the bytes read are copied into a memory block that the storage
// reads, and a new file is built in one before it is written out.
#include <objbase.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/text_win32.h"
#include "workbook/biff.h"
#include "workbook/compound_storage.h"

namespace pbx::workbook_detail {

namespace {

// Releases a COM object at the end of a scope.
template <typename T>
struct TReleased {
    T* Object = nullptr;
    ~TReleased() {
        if (Object) Object->Release();
    }
    // Gives COM calls the place for their out parameter. An object already held is not released
    // first, so this belongs on an empty holder.
    T** operator&() { return &Object; }
    T* operator->() const { return Object; }
};

// The cast to unsigned long matches the format and shows a failure code as eight hex digits:
// E_NOINTERFACE becomes "0x80004002".
std::string HresultText(HRESULT hr) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// The storage's medium: bytes in memory that grow zero-filled. (The system's
// memory-block medium grows without clearing, and the storage leaves unused
// directory entries unwritten: the program's memory would end up in the file.)
class TMemoryBytes : public ILockBytes {
public:
    explicit TMemoryBytes(ByteString bytes = {}) : Bytes(std::move(bytes)) {}
    virtual ~TMemoryBytes() = default;
    const ByteString& Contents() const { return Bytes; }

    // The caller receives a reference of its own, hence AddRef before returning. For other
    // interfaces the out pointer is set to null, as COM requires.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ILockBytes)) {
            *object = static_cast<ILockBytes*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied to a local because the member no longer exists after delete.
        const ULONG left = --References;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE ReadAt(ULARGE_INTEGER at, void* out, ULONG count, ULONG* read) override {
        // A read at or past the end is no error but a short one. With 100 bytes held, 50 bytes
        // asked at 80 give 20, and at 200 give 0; the caller learns this from the read count.
        const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(at.QuadPart), Bytes.size());
        const std::size_t n = std::min<std::size_t>(count, Bytes.size() - from);
        std::memcpy(out, Bytes.data() + from, n);
        if (read) *read = static_cast<ULONG>(n);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE WriteAt(ULARGE_INTEGER at, const void* in, ULONG count, ULONG* written) override {
        const std::size_t from = static_cast<std::size_t>(at.QuadPart);
        // Grows only when the write reaches past the end, and fills a gap with zeros. With 512
        // bytes held, writing 64 at 1024 makes 1088 bytes, of which 512 to 1023 are zero.
        if (from + count > Bytes.size()) Bytes.resize(from + count, '\0');
        std::memcpy(Bytes.data() + from, in, count);
        if (written) *written = count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Flush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
        // Works both ways: a smaller size cuts off the tail, a larger one adds zeros.
        Bytes.resize(static_cast<std::size_t>(size.QuadPart), '\0');
        return S_OK;
    }
    // Locking is refused here and in UnlockRegion; this agrees with Stat, which leaves the
    // supported lock types at zero.
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_LOCKBYTES;
        stat->cbSize.QuadPart = Bytes.size();
        return S_OK;
    }

private:
    ByteString Bytes;
    // Starts at one for whoever calls new, so the pointer goes into a TReleased without an AddRef.
    ULONG References = 1;
};

}  // namespace

struct TCompoundStorage::TImpl {
    // Members are destroyed in reverse order, so Root is released before the bytes it reads; keep
    // this order.
    TReleased<ILockBytes> Bytes;
    TReleased<IStorage> Root;

    // The caller owns the stream returned and must release it. Streams are opened exclusively, so
    // one has to be released before the same name is opened again; StreamSize and ReadStream each
    // hold theirs in a TReleased for that reason.
    IStream* Open(const std::string& name) const {
        IStream* stream = nullptr;
        if (FAILED(Root->OpenStream(WidePath(name).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream)))
            return nullptr;
        return stream;
    }
};

TCompoundStorage::TCompoundStorage(const unsigned char* bytes, size_t size) : Impl(std::make_unique<TImpl>()) {
    Impl->Bytes.Object = new TMemoryBytes(ByteString(reinterpret_cast<const char*>(bytes), size));
    const HRESULT hr = ::StgOpenStorageOnILockBytes(Impl->Bytes.Object, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                                    nullptr, 0, &Impl->Root);
    // Throwing here does not run the destructor of this class, but Impl is already a complete
    // member, so its storage and bytes are still released.
    if (FAILED(hr)) throw FormatError("the OLE2 compound file is damaged (error " + HresultText(hr) + ")");
}

// Defined here because unique_ptr needs the complete TImpl to delete it, and the header only
// declares that type.
TCompoundStorage::~TCompoundStorage() = default;

std::vector<std::string> TCompoundStorage::StreamNames() const {
    std::vector<std::string> names;
    TReleased<IEnumSTATSTG> entries;
    // A failed enumeration gives an empty list, which ReadCompoundWorkbookStream reports as a file
    // without a workbook stream.
    if (FAILED(Impl->Root->EnumElements(0, nullptr, 0, &entries))) return names;
    STATSTG entry{};
    while (entries->Next(1, &entry, nullptr) == S_OK) {
        if (entry.pwcsName) {
            // Nested storages are left out, but their names are allocated by the enumerator too,
            // so the freeing below is not part of this condition.
            if (entry.type == STGTY_STREAM) names.push_back(Utf8FromWide(entry.pwcsName));
            ::CoTaskMemFree(entry.pwcsName);
        }
    }
    return names;
}

int64_t TCompoundStorage::StreamSize(const std::string& name) const {
    TReleased<IStream> stream;
    stream.Object = Impl->Open(name);
    STATSTG stat{};
    // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed.
    if (!stream.Object || FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return -1;
    return static_cast<int64_t>(stat.cbSize.QuadPart);
}

bool TCompoundStorage::ReadStream(const std::string& name, char* out, size_t size) const {
    TReleased<IStream> stream;
    stream.Object = Impl->Open(name);
    if (!stream.Object) return false;
    size_t done = 0;
    while (done < size) {
        const ULONG chunk = static_cast<ULONG>(std::min<size_t>(size - done, 1 << 20));
        ULONG got = 0;
        // A successful read may be short, so done advances by got and not by chunk. Zero bytes
        // means the stream ended before size was reached; without that test the loop would not
        // end.
        if (FAILED(stream->Read(out + done, chunk, &got)) || got == 0) return false;
        done += got;
    }
    return true;
}

ByteString BuildCompoundFile(const ByteString& stream) {
    auto fail = [](const char* step, HRESULT hr) -> void {
        throw FormatError(std::string("the compound file cannot be built (") + step + ": error " + HresultText(hr) + ")");
    };
    // IStream::Write takes a 32-bit count; a larger size would be cut by the cast below.
    if (stream.size() > 0xFFFFFFFFu) throw FormatError("the workbook is too large for a compound file");
    TReleased<TMemoryBytes> bytes;
    bytes.Object = new TMemoryBytes();
    {
        // The inner block releases child and then root before Contents is called, so the storage
        // has finished with the bytes when they are copied.
        TReleased<IStorage> root;
        HRESULT hr = ::StgCreateDocfileOnILockBytes(bytes.Object, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                                    0, &root);
        if (FAILED(hr)) fail("storage", hr);
        TReleased<IStream> child;
        hr = root->CreateStream(L"Workbook", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &child);
        if (FAILED(hr)) fail("stream", hr);
        ULONG written = 0;
        hr = child->Write(stream.data(), static_cast<ULONG>(stream.size()), &written);
        if (FAILED(hr) || written != stream.size()) fail("write", hr);
        hr = root->Commit(STGC_DEFAULT);
        if (FAILED(hr)) fail("commit", hr);
    }
    return bytes->Contents();
}

void WriteCompoundFile(const ByteString& stream, FILE* file) {
    // The whole image is built before the first byte is written, so a failed build leaves the file
    // as it was.
    const ByteString image = BuildCompoundFile(stream);
    // Cleared so that a value left by an earlier call is not taken for the cause of this failure.
    errno = 0;
    if (std::fwrite(image.data(), 1, image.size(), file) != image.size() || std::ferror(file))
        throw FormatError(errno ? ErrnoTextWin32(errno) : "the compound file cannot be written");
}

}  // namespace pbx::workbook_detail
