// Addresses of outside services and links, judged on the parts curl's own
// URL parser finds in them: the parser every transfer of the web layer uses,
// so the host judged here is the host a request goes to. Text tests on the
// start of an address are fooled by user-info ("http://localhost:@other/").
//
// Credentials and tokens travel only to an address fit for secrets: https,
// or plain http to this machine (a local stand-in of a service). This
// machine is the name "localhost" in any case, an IPv4 address 127.x.y.z in
// any form curl reads as one, or [::1]; "localhost." and "127.0.0.1." go
// through the resolver and are not.
#pragma once

#include <string>
#include <string_view>

namespace ll {

struct AddressVerdict {
    bool ok = false;
    std::string why;  // when not ok: what is wrong; never quotes the address
    explicit operator bool() const { return ok; }
};

// A link to open or fetch: an http or https address written as
// scheme://host..., with no user name or password in it.
AddressVerdict checkLink(std::string_view url);

// A link (above) fit to receive credentials or tokens: https, or plain http
// only to this machine. A query and a fragment are allowed.
AddressVerdict checkAddressForSecrets(std::string_view url);

// The base address of a service that receives secrets (a path is appended
// to it): fit for secrets, and with no query or fragment to swallow the path.
AddressVerdict checkServiceBase(std::string_view url);

// Whether a host, as curl's URL parser gives it, is this machine.
bool isThisMachine(std::string_view host);

}  // namespace ll
