// Addresses of outside services and links, judged on the parts a URL parser
// finds in them rather than on how the text starts: text tests are fooled by
// user-info ("http://localhost:@other/"). The parser here is our own and
// small, so every player (the desktop's libcurl, a browser's fetch) judges
// an address the same way. It is stricter than the transfer layers: what it
// accepts, libcurl's URL parser and a browser read with the same host, and
// what it cannot read for sure it refuses.
//
// Credentials and tokens travel only to an address fit for secrets: https,
// or plain http to this machine (a local stand-in of a service). This
// machine is the name "localhost" in any case, an IPv4 address 127.x.y.z in
// any of the numeric forms the URL parsers read as one (127.1, 2130706433,
// 0x7f.0.0.1), or [::1]; "localhost." and "127.0.0.1." go through the
// resolver and are not.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ll {

struct AddressVerdict {
    bool ok = false;
    std::string why;  // when not ok: what is wrong; never quotes the address
    explicit operator bool() const { return ok; }
};

// What the parser finds in an http or https address.
struct AddressParts {
    std::string scheme;  // "http" or "https"
    std::string host;    // percent-decoded; an IPv4 address in dotted form; [v6] in brackets
    bool login = false;  // a user name, password or login options before the host
    bool zone = false;   // an IPv6 zone id
    bool query = false, fragment = false;
};

// Nothing when the text is not an http or https address of the form
// scheme://host[:port][/path][?query][#fragment] this parser can read for sure.
std::optional<AddressParts> parseAddress(std::string_view url);

// A link to open or fetch: an http or https address written as
// scheme://host..., with no user name or password in it.
AddressVerdict checkLink(std::string_view url);

// A link (above) fit to receive credentials or tokens: https, or plain http
// only to this machine. A query and a fragment are allowed.
AddressVerdict checkAddressForSecrets(std::string_view url);

// The base address of a service that receives secrets (a path is appended
// to it): fit for secrets, and with no query or fragment to swallow the path.
AddressVerdict checkServiceBase(std::string_view url);

// A mailto: address to hand to the system: one recipient that is a mail
// address (percent-escapes decoded), and only "subject" and "body" after the
// "?": no "cc", "bcc" or "to" can add a recipient.
AddressVerdict checkMailto(std::string_view url);

// Whether a host, as parseAddress gives it, is this machine.
bool isThisMachine(std::string_view host);

}  // namespace ll
