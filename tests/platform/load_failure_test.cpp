/*
 * Builds GLib errors from a table of domain and code pairs and checks how load_failure_of sorts
 * each one: failed connections and failed name lookups count as the network's, everything else
 * listed as other.
 */
#include "platform/linux/web_view.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace zelk::platform {
namespace {

TEST(LoadFailureOf, OnlyAServiceThatCannotBeReachedIsTheNetworks) {
  struct Case {
    const char* name;
    GQuark domain;
    int code;
    LoadFailure failure;
  };
  // A code means something only together with its domain, since each domain numbers its own
  // errors: G_IO_ERROR_FAILED and G_RESOLVER_ERROR_NOT_FOUND are both 0. One domain can also fall
  // on both sides, as a refused connection and a denied permission do.
  const Case cases[] = {
      {"refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, LoadFailure::network},
      {"reset", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, LoadFailure::network},
      {"time-out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, LoadFailure::network},
      {"host unreachable", G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, LoadFailure::network},
      {"network unreachable", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, LoadFailure::network},
      {"disconnected", G_IO_ERROR, G_IO_ERROR_NOT_CONNECTED, LoadFailure::network},
      {"name not found", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, LoadFailure::network},
      {"resolver down", G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, LoadFailure::network},
      {"resolver internal", G_RESOLVER_ERROR, G_RESOLVER_ERROR_INTERNAL, LoadFailure::other},
      {"permission", G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, LoadFailure::other},
      {"certificate", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, LoadFailure::other},
      {"cancelled", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, LoadFailure::other},
      {"unknown scheme", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, LoadFailure::other},
  };
  for (const Case& c : cases) {
    GError* error = g_error_new_literal(c.domain, c.code, c.name);
    EXPECT_EQ(load_failure_of(error), c.failure) << c.name;
    g_error_free(error);
  }
  // Without an error there is nothing that points to the network, so null falls to other.
  EXPECT_EQ(load_failure_of(nullptr), LoadFailure::other);
}

}  // namespace
}  // namespace zelk::platform
