/*
 * Sorts a GLib error into network or other, by its domain first and its code second. Each domain
 * numbers its codes separately, so a code means nothing until the domain has been matched.
 */
#include "platform/linux/load_failure.h"

#include <gio/gio.h>

namespace zelk::platform {

LoadFailure load_failure_of(const GError* error) {
  if (error == nullptr) return LoadFailure::other;
  if (error->domain == G_RESOLVER_ERROR) {
    return error->code == G_RESOLVER_ERROR_NOT_FOUND || error->code == G_RESOLVER_ERROR_TEMPORARY_FAILURE
               ? LoadFailure::network
               : LoadFailure::other;
  }
  if (error->domain != G_IO_ERROR) return LoadFailure::other;
  switch (error->code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_CONNECTION_CLOSED:  // reset by the peer, or a broken pipe
    case G_IO_ERROR_TIMED_OUT:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_NOT_CONNECTED:
      return LoadFailure::network;
    // G_IO_ERROR_CANCELLED lands here too: a stopped load says nothing about the network.
    default:
      return LoadFailure::other;
  }
}

}  // namespace zelk::platform
