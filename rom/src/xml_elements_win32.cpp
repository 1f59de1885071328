#include "xml_elements.hpp"

#include <windows.h>

#include <objbase.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace n64rom::xml {

namespace {

struct Release {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <typename T>
using Owned = std::unique_ptr<T, Release>;

using CreateReader = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// The system's XmlLite, from the system folder only, so that no DLL beside the DAT or in the
// current folder can stand in for it. The import library is missing from mingw-w64.
CreateReader create_reader() {
    static const CreateReader create = [] {
        HMODULE module = LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) return CreateReader{nullptr};
        return reinterpret_cast<CreateReader>(
            reinterpret_cast<void*>(GetProcAddress(module, "CreateXmlReader")));
    }();
    return create;
}

// Answers every request for an external DTD or entity with nothing, so that none is fetched.
class NothingResolver final : public IXmlResolver {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (id == __uuidof(IUnknown) || id == __uuidof(IXmlResolver)) {
            *object = static_cast<IXmlResolver*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // It lives on the stack of the one read that uses it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE ResolveUri(LPCWSTR, LPCWSTR, LPCWSTR, IUnknown** input) override {
        *input = SHCreateMemStream(nullptr, 0);
        return *input == nullptr ? E_OUTOFMEMORY : S_OK;
    }
};

// A DOCTYPE's value is its declarations; wine gives a line end for one without any.
bool blank(const WCHAR* text, UINT length) {
    for (UINT i = 0; i < length; ++i) {
        if (text[i] != L' ' && text[i] != L'\t' && text[i] != L'\r' && text[i] != L'\n') {
            return false;
        }
    }
    return true;
}

void to_utf8(const WCHAR* text, UINT length, std::string& into) {
    into.clear();
    if (length == 0) return;
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                      nullptr, nullptr);
    into.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), into.data(), n, nullptr,
                        nullptr);
}

// The reader gives a DOCTYPE's external identifiers as its attributes PUBLIC and SYSTEM.
void report_doctype(IXmlReader& reader, std::vector<std::string>& texts, ElementSink& sink) {
    if (texts.size() < 3) texts.resize(3);
    const WCHAR* value = nullptr;
    UINT length = 0;
    Doctype doctype;
    if (SUCCEEDED(reader.GetLocalName(&value, &length))) to_utf8(value, length, texts[0]);
    doctype.root = texts[0];
    if (reader.MoveToAttributeByName(L"PUBLIC", nullptr) == S_OK &&
        SUCCEEDED(reader.GetValue(&value, &length))) {
        to_utf8(value, length, texts[1]);
        doctype.public_id = texts[1];
    }
    if (reader.MoveToAttributeByName(L"SYSTEM", nullptr) == S_OK &&
        SUCCEEDED(reader.GetValue(&value, &length))) {
        to_utf8(value, length, texts[2]);
        doctype.system_id = texts[2];
    }
    reader.MoveToElement();
    sink.doctype(doctype);
}

} // namespace

Outcome read_elements(std::string_view text, ElementSink& sink) {
    const CreateReader create = create_reader();
    if (create == nullptr || text.size() > UINT_MAX) return {Problem::NoParser, 0};
    IXmlReader* raw = nullptr;
    if (FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(&raw), nullptr))) {
        return {Problem::NoParser, 0};
    }
    const Owned<IXmlReader> reader(raw);
    const Owned<IStream> input(SHCreateMemStream(reinterpret_cast<const BYTE*>(text.data()),
                                                 static_cast<UINT>(text.size())));
    NothingResolver resolver;
    // Prohibit, the default, refuses every DOCTYPE; Parse takes it, and the resolver and the
    // check below keep it from declaring or fetching anything.
    if (!input ||
        FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Parse)) ||
        FAILED(reader->SetProperty(XmlReaderProperty_XmlResolver,
                                   reinterpret_cast<LONG_PTR>(&resolver))) ||
        FAILED(reader->SetInput(input.get()))) {
        return {Problem::NoParser, 0};
    }

    std::vector<std::string> texts(1);
    std::vector<Attribute> attributes;
    XmlNodeType type = XmlNodeType_None;
    HRESULT result = S_OK;
    UINT last_line = 0;
    XmlNodeType last_type = XmlNodeType_None;
    while ((result = reader->Read(&type)) == S_OK) {
        // A parser joins white space into one node, so a second in a row is wine's reader
        // going round for good at the end of a document cut inside an element.
        if (type == XmlNodeType_Whitespace && last_type == XmlNodeType_Whitespace) {
            return {Problem::NotWellFormed, last_line};
        }
        last_type = type;
        UINT line = 0;
        if (SUCCEEDED(reader->GetLineNumber(&line)) && line != 0) last_line = line;
        const WCHAR* value = nullptr;
        UINT length = 0;
        if (type == XmlNodeType_DocumentType) {
            if (SUCCEEDED(reader->GetValue(&value, &length)) && !blank(value, length)) {
                return {Problem::DeclarationsInDoctype, 0};
            }
            report_doctype(*reader, texts, sink);
            continue;
        }
        UINT depth = 0;
        reader->GetDepth(&depth);
        if (type == XmlNodeType_Text || type == XmlNodeType_CDATA) {
            // A text's depth is one below the element that holds it.
            if (depth > 0 && SUCCEEDED(reader->GetValue(&value, &length)) &&
                !blank(value, length)) {
                to_utf8(value, length, texts[0]);
                sink.text(depth - 1, texts[0]);
            }
            continue;
        }
        if (type != XmlNodeType_Element) continue;
        reader->GetQualifiedName(&value, &length);
        to_utf8(value, length, texts[0]);
        std::size_t count = 0;
        for (HRESULT more = reader->MoveToFirstAttribute(); more == S_OK;
             more = reader->MoveToNextAttribute()) {
            if (texts.size() < 2 * count + 3) texts.resize(2 * count + 3);
            reader->GetQualifiedName(&value, &length);
            to_utf8(value, length, texts[2 * count + 1]);
            reader->GetValue(&value, &length);
            to_utf8(value, length, texts[2 * count + 2]);
            ++count;
        }
        reader->MoveToElement();
        attributes.clear();
        for (std::size_t i = 0; i < count; ++i) {
            attributes.push_back({texts[2 * i + 1], texts[2 * i + 2]});
        }
        sink.element(depth, texts[0], attributes);
    }
    if (FAILED(result)) {
        // Wine's XmlLite stops with E_NOTIMPL at declarations inside a DOCTYPE, which it does
        // not implement.
        if (result == E_NOTIMPL) return {Problem::DeclarationsInDoctype, 0};
        UINT line = 0;
        reader->GetLineNumber(&line);
        return {Problem::NotWellFormed, line};
    }
    return {};
}

} // namespace n64rom::xml
