#include "platform/HttpClient.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>

namespace zv {

namespace {

// libcurl is opened on the first request instead of being linked: linked, its two dozen
// libraries would be mapped at every start before the menu can show, a fifth of the start-up
// time, although most runs make their first request much later or never.
struct CurlLibrary {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

template <typename Function>
void _bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) {
        throw HttpTransferError(HttpFailure::broken, std::string("HTTP library lacks ") + name);
    }
}

CurlLibrary _open_curl() {
    // Kept open for the rest of the process, like a linked library.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        throw HttpTransferError(HttpFailure::broken, std::string("HTTP library not found: ") + dlerror());
    }
    CurlLibrary curl;
    _bind(library, "curl_global_init", curl.global_init);
    _bind(library, "curl_easy_strerror", curl.easy_strerror);
    _bind(library, "curl_easy_init", curl.easy_init);
    _bind(library, "curl_easy_setopt", curl.easy_setopt);
    _bind(library, "curl_easy_perform", curl.easy_perform);
    _bind(library, "curl_easy_getinfo", curl.easy_getinfo);
    _bind(library, "curl_easy_cleanup", curl.easy_cleanup);
    _bind(library, "curl_slist_append", curl.slist_append);
    _bind(library, "curl_slist_free_all", curl.slist_free_all);
    return curl;
}

const CurlLibrary& _curl() {
    static const CurlLibrary library = _open_curl();
    return library;
}


// libcurl's process-wide start-up, done once before the first handle is made. It is never
// undone: the library stays usable until the process ends.
void _ensure_curl_started() {
    static const CURLcode started = _curl().global_init(CURL_GLOBAL_DEFAULT);
    if (started != CURLE_OK) {
        throw HttpTransferError(HttpFailure::broken, std::string("HTTP library failed to start: ") +
                                                         _curl().easy_strerror(started));
    }
}

// Owners of libcurl's handles, so every way out of a request frees them.
struct EasyHandleDeleter {
    void operator()(CURL* handle) const { _curl().easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { _curl().slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// Where the answer's body is gathered while it arrives, with the cap on its size.
struct BodySink {
    std::string body;
    std::size_t max_bytes = 0;
    bool overflowed = false;
};

// libcurl's write callback: appends what arrived, or stops the transfer past the cap.
std::size_t _collect_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t bytes = size * count;
    if (sink->body.size() + bytes > sink->max_bytes) {
        sink->overflowed = true;
        return 0;  // a short count makes libcurl stop the transfer
    }
    sink->body.append(data, bytes);
    return bytes;
}

// Sorts libcurl's result codes into the failures the service client tells apart.
HttpFailure _classify(CURLcode code) {
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_UNSUPPORTED_PROTOCOL: return HttpFailure::unreachable;
        case CURLE_OPERATION_TIMEDOUT: return HttpFailure::timed_out;
        case CURLE_FILESIZE_EXCEEDED: return HttpFailure::body_too_large;
        default: return HttpFailure::broken;
    }
}

// The request's header lines as libcurl takes them.
HeaderList _make_header_list(const HttpRequest& request) {
    HeaderList list;
    auto append = [&list](const std::string& line) {
        curl_slist* grown = _curl().slist_append(list.get(), line.c_str());
        if (grown == nullptr) throw HttpTransferError(HttpFailure::broken, "out of memory");
        (void)list.release();
        list.reset(grown);
    };
    for (const auto& [name, value] : request.headers) append(name + ": " + value);
    // No "Expect: 100-continue" round trip before a body: bodies are small.
    append("Expect:");
    return list;
}

// GET without a body, POST with one, any other method by name.
void _set_method_and_body(CURL* handle, const HttpRequest& request) {
    if (request.body) {
        _curl().easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body->size()));
        _curl().easy_setopt(handle, CURLOPT_POSTFIELDS, request.body->data());
        if (request.method != "POST") {
            _curl().easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    } else if (request.method == "GET") {
        _curl().easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
        _curl().easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
}

// Time limits, the size cap, certificate checks, and no redirects or reused connections.
void _set_limits_and_security(CURL* handle, const HttpRequest& request) {
    _curl().easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    _curl().easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    _curl().easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    _curl().easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    _curl().easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    _curl().easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(request.connect_timeout.count()));
    // Less than one byte per second for the whole silence limit ends the transfer.
    _curl().easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    _curl().easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(request.silence_timeout.count()));
    _curl().easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(request.max_body_bytes));
    _curl().easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
}

// libcurl's explanation of a failed transfer.
std::string _describe(CURLcode code, const char* detail) {
    std::string message = _curl().easy_strerror(code);
    if (detail != nullptr && detail[0] != '\0') message += std::string(": ") + detail;
    return message;
}

}  // namespace

HttpTransferError::HttpTransferError(HttpFailure failure, const std::string& message)
    : std::runtime_error(message), failure_(failure) {}

HttpResponse perform_http_request(const HttpRequest& request) {
    _ensure_curl_started();
    EasyHandle handle(_curl().easy_init());
    if (!handle) throw HttpTransferError(HttpFailure::broken, "cannot create an HTTP handle");

    BodySink sink;
    sink.max_bytes = request.max_body_bytes;
    char error_detail[CURL_ERROR_SIZE] = {};
    const HeaderList headers = _make_header_list(request);

    CURL* easy = handle.get();
    _curl().easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    _curl().easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    _curl().easy_setopt(easy, CURLOPT_USERAGENT, "ZOViriva");
    _curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, error_detail);
    _curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &_collect_body);
    _curl().easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    _set_method_and_body(easy, request);
    _set_limits_and_security(easy, request);

    const CURLcode code = _curl().easy_perform(easy);
    if (sink.overflowed) {
        throw HttpTransferError(HttpFailure::body_too_large, "answer body exceeds the size limit");
    }
    if (code != CURLE_OK) throw HttpTransferError(_classify(code), _describe(code, error_detail));

    HttpResponse response;
    _curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    const char* content_type = nullptr;
    _curl().easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &content_type);
    if (content_type != nullptr) response.content_type = content_type;
    response.body = std::move(sink.body);
    return response;
}

}  // namespace zv
