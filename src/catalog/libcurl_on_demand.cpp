// libcurl, loaded when the first download or address is made rather than when the program
// starts: linked, its TLS, HTTP/2, SSH and LDAP libraries would be mapped into every run of
// both programs (about 4.5 MiB of resident memory), even the runs that never download.
//
// This file defines the few libcurl functions the catalog calls, each forwarding to the same
// function of libcurl.so.4 (dlopen'ed once, local to this file). The executables export none
// of these names, so libcurl's own calls inside itself stay its own. The variadic ones take one
// argument after the option, as every call here passes (a long, a pointer or a curl_off_t: on
// this ABI all three travel the same way), and hand it on as that one argument.
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>
#include <string>

namespace {

struct Library {
  void* handle = nullptr;
  std::string error;
};

const Library& library() {
  static const Library loaded = [] {
    Library lib;
    lib.handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (lib.handle == nullptr) {
      const char* why = ::dlerror();
      lib.error = std::string("libcurl (libcurl.so.4) cannot be loaded: ") + (why != nullptr ? why : "not found");
    }
    return lib;
  }();
  return loaded;
}

template <typename Function>
Function* function(const char* name) {
  const auto& lib = library();
  if (lib.handle == nullptr) return nullptr;
  return reinterpret_cast<Function*>(::dlsym(lib.handle, name));
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  static auto* real = function<CURLcode(long)>("curl_global_init");
  return real != nullptr ? real(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
  static auto* real = function<CURL*()>("curl_easy_init");
  return real != nullptr ? real() : nullptr;
}

void curl_easy_cleanup(CURL* curl) {
  static auto* real = function<void(CURL*)>("curl_easy_cleanup");
  if (real != nullptr) real(curl);
}

CURLcode curl_easy_perform(CURL* curl) {
  static auto* real = function<CURLcode(CURL*)>("curl_easy_perform");
  return real != nullptr ? real(curl) : CURLE_FAILED_INIT;
}

// libcurl's own declarations put an enum before the "...", which clang warns of; the compilers
// this builds with find the argument after it all the same, as libcurl's own definitions do.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wvarargs"

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  static auto* real = function<CURLcode(CURL*, CURLoption, void*)>("curl_easy_setopt");
  if (real == nullptr) return CURLE_FAILED_INIT;
  va_list arguments;
  va_start(arguments, option);
  void* value = va_arg(arguments, void*);
  va_end(arguments);
  return real(curl, option, value);
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  static auto* real = function<CURLcode(CURL*, CURLINFO, void*)>("curl_easy_getinfo");
  if (real == nullptr) return CURLE_FAILED_INIT;
  va_list arguments;
  va_start(arguments, info);
  void* into = va_arg(arguments, void*);
  va_end(arguments);
  return real(curl, info, into);
}

#pragma GCC diagnostic pop

const char* curl_easy_strerror(CURLcode code) {
  static auto* real = function<const char*(CURLcode)>("curl_easy_strerror");
  return real != nullptr ? real(code) : library().error.c_str();
}

CURLU* curl_url(void) {
  static auto* real = function<CURLU*()>("curl_url");
  return real != nullptr ? real() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
  static auto* real = function<void(CURLU*)>("curl_url_cleanup");
  if (real != nullptr) real(url);
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* content, unsigned int flags) {
  static auto* real = function<CURLUcode(CURLU*, CURLUPart, const char*, unsigned int)>("curl_url_set");
  return real != nullptr ? real(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** content, unsigned int flags) {
  static auto* real = function<CURLUcode(CURLU*, CURLUPart, char**, unsigned int)>("curl_url_get");
  return real != nullptr ? real(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

void curl_free(void* pointer) {
  static auto* real = function<void(void*)>("curl_free");
  if (real != nullptr) real(pointer);
}

}  // extern "C"
