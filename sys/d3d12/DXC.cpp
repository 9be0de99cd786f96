// The DirectX Shader Compiler's utilities and IDxcCompiler3 over the declaration reader: the
// compile answers a result object with the errors text (UTF-8), the stand-in's container of the
// DXIL kind and its root signature; the utilities make blobs and reflection over such programs.
#include "sys/d3d12/DXC.h"

#include "sys/d3d12/HLSLDeclarations.h"
#include "sys/d3d12/RootSignature.h"
#include "sys/d3d12/ShaderReflection.h"

// Each id differs from the others only by the number added to its first field, so ids stay
// distinct as long as the numbers below do.
#define DXC_STAND_IN_ID(name, number)                                                                        \
    const GUID name = {                                                                                      \
        0x6c0a6100u + (number), 0x3d12, 0x4a5e, {0x8b, 0x1e, 0x47, 0x6c, 0x6f, 0x61, 0x6d, 0x72}}

// The utilities and library class ids are distinct, but DxcCreateInstance makes the same Utils
// object for both.
DXC_STAND_IN_ID(CLSID_DxcUtils, 0);
DXC_STAND_IN_ID(CLSID_DxcLibrary, 1);
DXC_STAND_IN_ID(CLSID_DxcCompiler, 2);
DXC_STAND_IN_ID(IDxcBlob::InterfaceId, 3);
DXC_STAND_IN_ID(IDxcBlobEncoding::InterfaceId, 4);
DXC_STAND_IN_ID(IDxcBlobUtf8::InterfaceId, 5);
DXC_STAND_IN_ID(IDxcBlobUtf16::InterfaceId, 6);
DXC_STAND_IN_ID(IDxcIncludeHandler::InterfaceId, 7);
DXC_STAND_IN_ID(IDxcUtils::InterfaceId, 8);
DXC_STAND_IN_ID(IDxcOperationResult::InterfaceId, 9);
DXC_STAND_IN_ID(IDxcResult::InterfaceId, 10);
DXC_STAND_IN_ID(IDxcCompiler3::InterfaceId, 11);

namespace d3d12standin {

namespace {

// Bytes with a code page; text blobs keep a terminating zero past their length.
class DxcBlob final : public CountedObject<IDxcBlobUtf8> {
public:
    // The copy always gets one extra zero byte, so storage is size + 1 long and the size getters
    // subtract it; for 5 bytes of text, storage holds 6 and GetStringPointer reads a terminated
    // string.
    DxcBlob(const void* data, size_t size, bool known, UINT32 codePage) : known(known), codePage(codePage) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        storage.assign(bytes, bytes + size);
        storage.push_back(0);
    }
    // Compiler messages are marked as known UTF-8, which makes the IDxcBlobUtf8 interface
    // available for them.
    static DxcBlob* text(const std::string& value) {
        return new DxcBlob(value.data(), value.size(), true, DXC_CP_UTF8);
    }
    // Program and root-signature bytes are marked as an unknown code page, so QueryInterface for
    // IDxcBlobUtf8 on them fails.
    static DxcBlob* binary(const std::vector<uint8_t>& value) {
        return new DxcBlob(value.data(), value.size(), false, DXC_CP_ACP);
    }
    LPVOID GetBufferPointer() override { return storage.data(); }
    SIZE_T GetBufferSize() override { return storage.size() - 1; }
    // Either pointer may be null, and only the non-null ones are written.
    HRESULT GetEncoding(BOOL* pKnown, UINT32* pCodePage) override {
        if (pKnown) *pKnown = known ? 1 : 0;
        if (pCodePage) *pCodePage = codePage;
        return S_OK;
    }
    LPCSTR GetStringPointer() override { return reinterpret_cast<LPCSTR>(storage.data()); }
    // The length counts every stored byte except the added terminator, embedded zeros included.
    SIZE_T GetStringLength() override { return storage.size() - 1; }

protected:
    // IDxcBlobUtf8 is offered only for a blob whose encoding is known and is UTF-8, even though
    // every DxcBlob derives from that interface.
    bool offers(REFIID riid) const override {
        return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, IDxcBlob::InterfaceId) ||
               sameGuid(riid, IDxcBlobEncoding::InterfaceId) ||
               (known && codePage == DXC_CP_UTF8 && sameGuid(riid, IDxcBlobUtf8::InterfaceId));
    }

private:
    std::vector<uint8_t> storage;
    bool known;
    UINT32 codePage;
};

class IncludeHandler final : public CountedObject<IDxcIncludeHandler> {
public:
    // Includes are never resolved, so any #include lookup through this handler fails with a null
    // blob.
    HRESULT LoadSource(LPCWSTR, IDxcBlob** ppIncludeSource) override {
        if (ppIncludeSource) *ppIncludeSource = nullptr;
        return E_FAIL;
    }

protected:
    bool offers(REFIID riid) const override {
        return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, IDxcIncludeHandler::InterfaceId);
    }
};

class Utils final : public CountedObject<IDxcUtils> {
public:
    // The bytes are copied, so the caller's buffer need not outlive the blob. Any code page other
    // than DXC_CP_ACP counts as known, but only DXC_CP_UTF8 then offers IDxcBlobUtf8.
    HRESULT CreateBlob(LPCVOID pData, UINT32 size, UINT32 codePage,
                       IDxcBlobEncoding** pBlobEncoding) override {
        if (pBlobEncoding == nullptr) return E_POINTER;
        *pBlobEncoding = nullptr;
        if (const HRESULT failure = enterCall("IDxcUtils::CreateBlob"); FAILED(failure)) return failure;
        if (pData == nullptr && size != 0) return E_INVALIDARG;
        *pBlobEncoding = new DxcBlob(pData, size, codePage != DXC_CP_ACP, codePage);
        return S_OK;
    }
    HRESULT CreateDefaultIncludeHandler(IDxcIncludeHandler** ppResult) override {
        if (ppResult == nullptr) return E_POINTER;
        *ppResult = nullptr;
        if (const HRESULT failure = enterCall("IDxcUtils::CreateDefaultIncludeHandler"); FAILED(failure))
            return failure;
        *ppResult = new IncludeHandler();
        return S_OK;
    }
    // The buffer is read as a container of the DXIL kind.
    HRESULT CreateReflection(const DxcBuffer* pData, REFIID iid, void** ppvReflection) override {
        if (ppvReflection == nullptr) return E_POINTER;
        *ppvReflection = nullptr;
        if (const HRESULT failure = enterCall("IDxcUtils::CreateReflection"); FAILED(failure)) return failure;
        if (pData == nullptr) return E_INVALIDARG;
        return newShaderReflection(pData->Ptr, pData->Size, ContainerKind::dxil, iid, ppvReflection);
    }

protected:
    bool offers(REFIID riid) const override {
        return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, IDxcUtils::InterfaceId);
    }
};

class Result final : public CountedObject<IDxcResult> {
public:
    // The result holds one reference to each blob it makes and releases them all in its
    // destructor. The errors blob always exists, empty text on a clean compile, so GetErrorBuffer
    // never answers null.
    Result(HRESULT status, const std::string& errors) : status(status), errors(DxcBlob::text(errors)) {}
    ~Result() override {
        errors->Release();
        if (object) object->Release();
        if (rootSignature) rootSignature->Release();
    }
    // These setters are called only after a successful compile.
    void setObject(const std::vector<uint8_t>& bytes) { object = DxcBlob::binary(bytes); }
    void setRootSignature(const std::vector<uint8_t>& bytes) { rootSignature = DxcBlob::binary(bytes); }

    HRESULT GetStatus(HRESULT* pStatus) override {
        if (pStatus == nullptr) return E_INVALIDARG;
        *pStatus = status;
        return S_OK;
    }
    // After a failed compile this answers S_OK with a null blob, so callers must read GetStatus
    // first.
    HRESULT GetResult(IDxcBlob** ppResult) override {
        if (ppResult == nullptr) return E_INVALIDARG;
        *ppResult = object;
        if (object) object->AddRef();
        return S_OK;
    }
    HRESULT GetErrorBuffer(IDxcBlobEncoding** ppErrors) override {
        if (ppErrors == nullptr) return E_INVALIDARG;
        errors->AddRef();
        *ppErrors = errors;
        return S_OK;
    }
    BOOL HasOutput(DXC_OUT_KIND dxcOutKind) override { return output(dxcOutKind) != nullptr ? 1 : 0; }
    // A kind with no blob answers S_OK with null. A present blob still goes through
    // QueryInterface, so asking for IDxcBlobUtf8 on the object or root signature fails.
    HRESULT GetOutput(DXC_OUT_KIND dxcOutKind, REFIID iid, void** ppvObject,
                      IDxcBlobUtf16** ppOutputName) override {
        if (ppOutputName) *ppOutputName = nullptr;
        if (ppvObject == nullptr) return E_INVALIDARG;
        *ppvObject = nullptr;
        DxcBlob* blob = output(dxcOutKind);
        if (blob == nullptr) return S_OK;
        return blob->QueryInterface(iid, ppvObject);
    }
    // Errors always count, so a success with a root signature answers 3 and a failure answers 1.
    UINT32 GetNumOutputs() override { return 1 + (object ? 1 : 0) + (rootSignature ? 1 : 0); }
    // Indices follow the order errors, object, root signature, with absent ones skipped; with an
    // object but no root signature, index 1 is the object and index 2 is DXC_OUT_NONE.
    DXC_OUT_KIND GetOutputByIndex(UINT32 Index) override {
        std::vector<DXC_OUT_KIND> kinds = {DXC_OUT_ERRORS};
        if (object) kinds.push_back(DXC_OUT_OBJECT);
        if (rootSignature) kinds.push_back(DXC_OUT_ROOT_SIGNATURE);
        return Index < kinds.size() ? kinds[Index] : DXC_OUT_NONE;
    }
    // The object kind is named even when the compile failed and no object exists.
    DXC_OUT_KIND PrimaryOutput() override { return DXC_OUT_OBJECT; }

protected:
    bool offers(REFIID riid) const override {
        return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, IDxcOperationResult::InterfaceId) ||
               sameGuid(riid, IDxcResult::InterfaceId);
    }

private:
    // No reference is added here; callers add one through AddRef or QueryInterface.
    DxcBlob* output(DXC_OUT_KIND kind) const {
        switch (kind) {
        case DXC_OUT_ERRORS:
            return errors;
        case DXC_OUT_OBJECT:
            return object;
        case DXC_OUT_ROOT_SIGNATURE:
            return rootSignature;
        default:
            return nullptr;
        }
    }

    HRESULT status;
    DxcBlob* errors;
    DxcBlob* object = nullptr;
    DxcBlob* rootSignature = nullptr;
};

// Arguments are ASCII switches and names; anything else cannot be one of ours.
bool narrow(LPCWSTR wide, std::string& out) {
    // A null pointer or any code unit of 0x80 or above fails, so L"-T" becomes "-T" while a
    // non-ASCII name is refused whole.
    out.clear();
    if (wide == nullptr) return false;
    for (; *wide != 0; ++wide) {
        if (*wide >= 0x80) return false;
        out += static_cast<char>(*wide);
    }
    return true;
}

class Compiler final : public CountedObject<IDxcCompiler3> {
public:
    HRESULT Compile(const DxcBuffer* pSource, LPCWSTR* pArguments, UINT32 argCount, IDxcIncludeHandler*,
                    REFIID riid, LPVOID* ppResult) override {
        if (ppResult == nullptr) return E_POINTER;
        *ppResult = nullptr;
        if (const HRESULT failure = enterCall("IDxcCompiler3::Compile"); FAILED(failure)) return failure;
        // A null source pointer is accepted only with a size of zero, and arguments may be null
        // only when there are none.
        if (pSource == nullptr || (pSource->Ptr == nullptr && pSource->Size != 0) ||
            (argCount != 0 && pArguments == nullptr))
            return E_INVALIDARG;
        // Only UTF-8 and ACP source are read; a UTF-16 encoding, for example, is refused before
        // any argument is parsed.
        if (pSource->Encoding != DXC_CP_UTF8 && pSource->Encoding != DXC_CP_ACP) return E_INVALIDARG;
        // The entry point defaults to "main"; the profile has no default and must come from -T.
        std::string entry = "main";
        std::string profile;
        bool warningsAreErrors = false;
        std::string argumentError;
        // The first bad argument stops the loop; only its message is reported.
        for (UINT32 index = 0; index < argCount && argumentError.empty(); ++index) {
            std::string argument;
            if (!narrow(pArguments[index], argument)) {
                argumentError = "error: unreadable argument";
                break;
            }
            // -E and -T consume the following argument as their value, and a later repeat
            // overrides an earlier one; with {"-E", "VSMain", "-T", X}, entry becomes VSMain and
            // profile becomes X.
            if (argument == "-E" || argument == "-T") {
                std::string value;
                if (index + 1 >= argCount || !narrow(pArguments[index + 1], value)) {
                    argumentError = "error: " + argument + " needs a value";
                    break;
                }
                (argument == "-E" ? entry : profile) = value;
                ++index;
            } else if (argument == "-WX") {
                warningsAreErrors = true;
            } else if (argument != "-O0" && argument != "-O1" && argument != "-O2" && argument != "-O3" &&
                       argument != "-Zi" && argument != "-Qstrip_debug") {
                argumentError = "error: unknown argument '" + argument + "'";
            }
        }
        if (argumentError.empty() && profile.empty()) argumentError = "error: no target profile given (-T)";
        Result* result = nullptr;
        // Argument errors become a result whose status is E_INVALIDARG; Compile itself still
        // answers from QueryInterface, so the caller finds the failure in GetStatus.
        if (!argumentError.empty()) {
            result = new Result(E_INVALIDARG, argumentError);
        } else {
            const HLSLCompileResult compiled = compileHLSL(
                static_cast<const char*>(pSource->Ptr), pSource->Size, entry, profile, ContainerKind::dxil);
            const bool succeeded = compiled.succeeded && !(warningsAreErrors && !compiled.messages.empty());
            result = new Result(succeeded ? S_OK : E_FAIL, compiled.messages);
            if (succeeded) {
                result->setObject(compiled.container);
                // The root-signature output exists only when the program declares one.
                if (!compiled.rootSignature.empty()) result->setRootSignature(compiled.rootSignature);
            }
        }
        // QueryInterface adds the reference the caller keeps, and Release drops the one from
        // creation, so an interface the result does not offer destroys it.
        const HRESULT answer = result->QueryInterface(riid, ppResult);
        result->Release();
        return answer;
    }

protected:
    bool offers(REFIID riid) const override {
        return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, IDxcCompiler3::InterfaceId);
    }
};

} // namespace

} // namespace d3d12standin

HRESULT DxcCreateInstance(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (const HRESULT failure = d3d12standin::enterCall("DxcCreateInstance"); FAILED(failure)) return failure;
    IUnknown* made = nullptr;
    // Both ids give the utilities object, and any other class id answers E_NOINTERFACE before
    // anything is made.
    if (IsEqualGUID(rclsid, CLSID_DxcUtils) || IsEqualGUID(rclsid, CLSID_DxcLibrary)) {
        made = new d3d12standin::Utils();
    } else if (IsEqualGUID(rclsid, CLSID_DxcCompiler)) {
        made = new d3d12standin::Compiler();
    } else {
        return E_NOINTERFACE;
    }
    // As in Compile, the object lives only through the reference that QueryInterface hands out.
    const HRESULT result = made->QueryInterface(riid, ppv);
    made->Release();
    return result;
}
