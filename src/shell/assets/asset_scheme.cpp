/*
 * Answers WebKit's requests for the private scheme from the embedded table. register_asset_scheme
 * hands WebKit the callback and the table's address; on_request then checks the origin, asks
 * serve_asset for the file and finishes the request with a response or an error. Each path through
 * on_request finishes the request exactly once.
 */
#include "shell/assets/asset_scheme.h"

#include <webkit2/webkit2.h>

namespace gleanary::shell {
namespace {

void fail(WebKitURISchemeRequest* request, const char* message) {
  // WebKit takes its own copy of the error, so this one is freed here.
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* table = static_cast<const EmbeddedAssetTable*>(data);
  if (!is_app_url(webkit_uri_scheme_request_get_uri(request))) {
    fail(request, "unknown host");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = serve_asset(*table, path ? path : "");
  if (!asset) {
    fail(request, "not found");
    return;
  }
  // The size is read before the move below takes the bytes out of the asset.
  const gsize size = asset->bytes.size();
  // The string moves to the heap because WebKit may read the stream after this function returns.
  // The GBytes points into it without copying and deletes it when its last reference goes.
  auto* owned = new std::string(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop only the local references; the response holds the stream and the stream holds the
  // bytes for as long as they are needed.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

std::string app_page_url(std::string_view page) {
  return std::string(kAppOrigin) + "/" + std::string(page);
}

bool is_app_url(std::string_view url) {
  const std::string prefix = std::string(kAppOrigin) + "/";
  return url == kAppOrigin || url.substr(0, prefix.size()) == prefix;
}

void register_asset_scheme(WebKitWebContext* context, const EmbeddedAssetTable& table) {
  const std::string scheme(kAppScheme);
  // Only the table's address is kept and no destroy function is given, so the table must outlive
  // the context's use of the scheme. The const_cast merely fits the gpointer parameter; on_request
  // reads it as const again.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request,
                                         const_cast<EmbeddedAssetTable*>(&table), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace gleanary::shell
