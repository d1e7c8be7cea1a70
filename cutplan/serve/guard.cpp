// Who may use the page: every request passes the body limit first (the page's own files take
// no body), then the Host check (a page of another site reached through a renamed address must
// not see ours); everything under /api/ also needs the start-up token as a bearer header and,
// when the browser names one, our own Origin. Pure functions over the request's headers, so that
// a request is judged before its body is read, and tests give them tables.
#include <sys/random.h>

#include <cctype>
#include <cerrno>
#include <cstdint>

#include "cutplan/serve/serve.h"

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The names under which the server may be addressed: the loopback names, and the --host address
// (an IPv6 address in brackets, as it stands in a Host header).
std::vector<std::string> host_names(const guard_rules& rules) {
    std::vector<std::string> names{"127.0.0.1", "localhost", "[::1]"};
    std::vector<std::string> more = rules.names;
    if (!rules.host.empty()) more.push_back(rules.host);
    for (const std::string& name : more) {
        const std::string h = lower(name);
        if (!h.empty())
            names.push_back(h.find(':') != std::string::npos && h.front() != '[' ? "[" + h + "]"
                                                                                 : h);
    }
    return names;
}

bool digits_only(const std::string& s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool host_allowed(const std::string& host, const guard_rules& rules) {
    const std::string h = lower(host);
    const std::string port = std::to_string(rules.port);
    for (const std::string& name : host_names(rules)) {
        if (h == name + ":" + port) return true;
        // A browser leaves out the port it takes for granted.
        if (rules.port == 80 && h == name) return true;
    }
    return false;
}

std::vector<std::string> reach_names(const std::string& host,
                                     const std::vector<std::string>& machine_addresses,
                                     const std::string& machine_name) {
    std::vector<std::string> names;
    if (!machine_name.empty()) names.push_back(machine_name);
    const bool any_v4 = host == "0.0.0.0";
    const bool any = host == "::" || host == "[::]";
    for (const std::string& a : machine_addresses)
        if (any || (any_v4 && a.find(':') == std::string::npos)) names.push_back(a);
    return names;
}

bool origin_allowed(const std::string& origin, const guard_rules& rules) {
    const std::string scheme = "http://";
    const std::string o = lower(origin);
    return o.compare(0, scheme.size(), scheme) == 0 && host_allowed(o.substr(scheme.size()), rules);
}

bool same_secret(const std::string& given, const std::string& secret) {
    // Every byte of the secret is looked at whatever the given text holds, so that the time taken
    // tells nothing about how much of it was right.
    unsigned char diff = given.size() == secret.size() ? 0 : 1;
    for (size_t k = 0; k < secret.size(); ++k) {
        const unsigned char g = k < given.size() ? static_cast<unsigned char>(given[k]) : 0;
        diff |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(secret[k]));
    }
    return diff == 0 && !secret.empty();
}

verdict check_request(const request_facts& r, const guard_rules& rules) {
    // The length first, whatever else the request holds: a body too large is never read. A body
    // without a length (chunked, or read to the connection's end) could not be limited.
    if (!r.transfer_encoding.empty()) return {411, "a request body needs a Content-Length header"};
    if (r.has_content_length) {
        if (!digits_only(r.content_length) || r.content_length.size() > 18)
            return {400, "the Content-Length header is not a number"};
        if (std::stoull(r.content_length) > serve_max_body)
            return {413,
                    "the request is larger than " + std::to_string(serve_max_body >> 20) + " MiB"};
    } else if (r.method == "POST" || r.method == "PUT" || r.method == "PATCH") {
        return {411, "a request body needs a Content-Length header"};
    }
    const std::string api = "/api/";
    const bool to_api = r.path.compare(0, api.size(), api) == 0;
    // The page's own files take no body: only holders of the token may send one.
    if (!to_api && r.has_content_length && std::stoull(r.content_length) > 0)
        return {413, "the page's files take no request body"};
    if (!host_allowed(r.host, rules))
        return {403, "this server answers only to the address it printed at start"};
    if (!to_api) return {};
    if (r.has_origin && !origin_allowed(r.origin, rules))
        return {403, "requests from another site are refused"};
    const std::string bearer = "Bearer ";
    if (r.authorization.compare(0, bearer.size(), bearer) != 0 ||
        !same_secret(r.authorization.substr(bearer.size()), rules.token))
        return {403, "the token is missing or stale: open the address that cutplan serve printed"};
    return {};
}

bool make_token(std::string& token, std::string& problem) {
    unsigned char bytes[32];  // 256 bits
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            problem = "the system's random source cannot be read";
            return false;
        }
        got += static_cast<size_t>(n);
    }
    static const char hex[] = "0123456789abcdef";
    token.clear();
    for (const unsigned char b : bytes) {
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return true;
}
