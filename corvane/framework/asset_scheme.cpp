/*
 * Answers page requests of the custom scheme from the embedded assets without blocking the web
 * view on decompression. on_request takes host and path from the request and submits a job to the
 * loader; the job builds the answer and posts it to the main thread, where finish hands it to
 * WebKit. The request carries an extra reference from submission until its answer is delivered.
 * The loader and main thread objects are shared through a SchemeState that the registration owns.
 */
#include "corvane/framework/asset_scheme.h"

#include "corvane/context/asset_table.h"

namespace corvane::framework {

AssetAnswer answer_asset_request(std::string_view host, std::string_view path) {
  if (host != kPageHost) return {404, "text/plain; charset=utf-8", "not found"};
  auto asset = context::resolve_asset_request(path);
  if (!asset) return {404, "text/plain; charset=utf-8", "not found"};
  return {200, std::move(asset->content_type), std::move(asset->content)};
}

namespace {

// Shared ownership keeps both objects alive for as long as the scheme can still call on_request.
struct SchemeState {
  std::shared_ptr<WorkerPool> loader;
  std::shared_ptr<MainThread> main;
};

void finish(WebKitURISchemeRequest* request, AssetAnswer answer) {
  // The body moves to the heap so that the GBytes can point at its characters without copying
  // them. The free function deletes the string when the last reference to the bytes is dropped.
  auto* body = new std::string(std::move(answer.body));
  gint64 size = static_cast<gint64>(body->size());
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference to the bytes, so ours can go now.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<SchemeState*>(data);
  std::string host, path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "/";
  // A URI that does not parse leaves host empty, which answer_asset_request turns into a 404.
  if (GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr)) {
    host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    g_uri_unref(uri);
  }
  // The job outlives this callback, so it needs its own reference; each path that calls finish
  // drops it afterwards.
  g_object_ref(request);
  auto main = state->main;
  auto job = [request, main, host, path] {
    AssetAnswer answer = answer_asset_request(host, path);
    // The lambda is mutable because it moves the stored answer out when it runs.
    auto posted = main->post([request, answer = std::move(answer)]() mutable {
      finish(request, std::move(answer));
      g_object_unref(request);
    });
    // Once the event loop has ended nobody waits for the answer; the request is left to the
    // process's end rather than released off the main thread.
    (void)posted;
  };
  // A refused job will never run, so the request is answered here with 503 and the extra reference
  // is released at once.
  if (!state->loader->submit(job)) {
    finish(request, {503, "text/plain; charset=utf-8", "the application is closing"});
    g_object_unref(request);
  }
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, std::shared_ptr<WorkerPool> loader,
                           std::shared_ptr<MainThread> main) {
  auto* state = new SchemeState{std::move(loader), std::move(main)};
  // WebKit gets the state together with its deleter, so it must not be freed here.
  webkit_web_context_register_uri_scheme(context, kPageScheme, on_request, state,
                                         [](gpointer p) { delete static_cast<SchemeState*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace corvane::framework
