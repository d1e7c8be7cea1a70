// Who may use the page: the Host, Origin and token checks and the body limit as tables of
// requests, and the token itself.
#include <gtest/gtest.h>

#include <string>

#include "cutplan/serve/serve.h"

namespace {

// The test token has 64 characters, the same length make_token gives. So a refusal in these tables
// never comes from a length mismatch alone.
const std::string token(64, 'a');

// host_allowed takes a Host only with this server's port, which may be left out only for port 80.
// The name must be a loopback name in any letter case, the bound address, or one of the names
// given for a wildcard or single-address bind.
TEST(Guard, HostMustNameThisServer) {
    guard_rules rules{8080, "", token, {}};
    guard_rules lan{8080, "192.168.1.5", token, {}};
    guard_rules six{8080, "fe80::1", token, {}};
    guard_rules web{80, "", token, {}};
    const std::vector<std::string> addresses{"127.0.0.1", "192.168.1.5", "10.0.0.2", "fe80::1"};
    guard_rules any_v4{8080, "0.0.0.0", token, reach_names("0.0.0.0", addresses, "Planner-PC")};
    guard_rules any{8080, "::", token, reach_names("::", addresses, "planner-pc")};
    guard_rules one{8080, "10.0.0.2", token, reach_names("10.0.0.2", addresses, "planner-pc")};
    const struct {
        const char* name;
        // The cases hold references to the rules declared above, so those rules must outlive the
        // table.
        const guard_rules& rules;
        std::string host;
        bool allowed;
    } cases[] = {
        {"the printed address", rules, "127.0.0.1:8080", true},
        {"localhost, any letter case", rules, "LocalHost:8080", true},
        {"IPv6 loopback", rules, "[::1]:8080", true},
        {"another port", rules, "127.0.0.1:8081", false},
        {"no port", rules, "127.0.0.1", false},
        {"a renamed address (DNS rebinding)", rules, "attacker.example:8080", false},
        {"a name that only begins like ours", rules, "127.0.0.1:8080.attacker.example", false},
        {"no Host at all", rules, "", false},
        {"the --host address", lan, "192.168.1.5:8080", true},
        {"loopback still, with --host", lan, "localhost:8080", true},
        {"--host IPv6 in brackets", six, "[fe80::1]:8080", true},
        {"port 80 left out", web, "localhost", true},
        {"0.0.0.0: an address of the machine", any_v4, "192.168.1.5:8080", true},
        {"0.0.0.0: another", any_v4, "10.0.0.2:8080", true},
        {"0.0.0.0: the machine's name", any_v4, "planner-pc:8080", true},
        {"0.0.0.0: as printed", any_v4, "0.0.0.0:8080", true},
        {"0.0.0.0: an IPv6 address", any_v4, "[fe80::1]:8080", false},
        {"0.0.0.0: another port", any_v4, "192.168.1.5:8081", false},
        {"0.0.0.0: a renamed address", any_v4, "attacker.example:8080", false},
        {"::: an IPv6 address", any, "[fe80::1]:8080", true},
        {"::: an IPv4 address", any, "192.168.1.5:8080", true},
        {"one address: the machine's name", one, "planner-pc:8080", true},
        {"one address: another of the machine", one, "192.168.1.5:8080", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host_allowed(c.host, c.rules), c.allowed);
    }
}

// check_request gives status 0 when a request passes, or else the code it is refused with. The
// size checks come first, so the oversized request is refused with 413 even though its Host is
// foreign and it has no token. After that come Host, token and Origin.
TEST(Guard, RequestsPassOrAreRefusedInOrder) {
    const guard_rules rules{8080, "", token, {}};
    const std::string bearer = "Bearer " + token;
    const auto req = [](std::string method, std::string path, std::string host) {
        request_facts r;
        r.method = method;
        r.path = path;
        r.host = host;
        return r;
    };
    request_facts page = req("GET", "/", "127.0.0.1:8080");
    request_facts api = req("GET", "/api/runs", "127.0.0.1:8080");
    request_facts signed_api = api;
    signed_api.authorization = bearer;

    request_facts huge = req("POST", "/api/runs", "attacker.example");
    huge.has_content_length = true;
    // 20 << 20 = 20971520 bytes, or 20 MiB, well above serve_max_body.
    huge.content_length = std::to_string(20 << 20);
    request_facts exact = signed_api;
    exact.method = "POST";
    exact.has_content_length = true;
    // A length equal to serve_max_body passes, so the limit includes that value.
    exact.content_length = std::to_string(serve_max_body);
    request_facts chunked = signed_api;
    chunked.method = "POST";
    chunked.transfer_encoding = "chunked";
    request_facts unsized = signed_api;
    unsized.method = "POST";
    request_facts garbled = signed_api;
    garbled.has_content_length = true;
    // "12x" is not a number, so it is refused with 400 as a malformed request, not measured
    // against the limit.
    garbled.content_length = "12x";
    request_facts page_with_body = page;
    page_with_body.has_content_length = true;
    // The page's files take no body. A length of 10 is refused with 413, while a length of 0
    // passes.
    page_with_body.content_length = "10";
    request_facts page_empty_body = page_with_body;
    page_empty_body.content_length = "0";
    request_facts foreign_page = page;
    foreign_page.host = "attacker.example:8080";
    request_facts wrong = api;
    // Three tokens fail here: one of the same length but other letters, one a character short, and
    // the right token under the Basic scheme. Each is refused with 403.
    wrong.authorization = "Bearer " + std::string(64, 'b');
    request_facts short_token = api;
    short_token.authorization = "Bearer " + token.substr(1);
    request_facts basic = api;
    basic.authorization = "Basic " + token;
    request_facts other_site = signed_api;
    other_site.has_origin = true;
    other_site.origin = "http://attacker.example";
    request_facts own_site = signed_api;
    own_site.has_origin = true;
    own_site.origin = "http://localhost:8080";
    // The opaque origin "null" is refused even though the request carries the right token.
    request_facts null_origin = signed_api;
    null_origin.has_origin = true;
    null_origin.origin = "null";
    request_facts preflight = api;
    // A preflight carries no Authorization, so it is refused with 403 like any API request without
    // the token.
    preflight.method = "OPTIONS";

    const struct {
        const char* name;
        const request_facts& r;
        int status;
    } cases[] = {
        {"the page, to anyone with the right Host", page, 0},
        {"a body above the limit, before Host and token", huge, 413},
        {"a body at the limit", exact, 0},
        {"a chunked body", chunked, 411},
        {"a POST without a length", unsized, 411},
        {"a length that is no number", garbled, 400},
        {"a body for the page's files", page_with_body, 413},
        {"an empty body for the page's files", page_empty_body, 0},
        {"the page under a foreign Host", foreign_page, 403},
        {"the API without the token", api, 403},
        {"the API with another token", wrong, 403},
        {"the API with part of the token", short_token, 403},
        {"another scheme", basic, 403},
        {"the API with the token", signed_api, 0},
        {"another site's page", other_site, 403},
        {"our own page", own_site, 0},
        {"an opaque origin", null_origin, 403},
        {"a preflight (it carries no token)", preflight, 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_request(c.r, rules).status, c.status);
    }
}

// same_secret fails on any difference in length and on two empty strings. make_token gives 64
// lowercase hex characters, and two calls do not give the same token.
TEST(Guard, SecretsAndTokens) {
    EXPECT_TRUE(same_secret(token, token));
    EXPECT_FALSE(same_secret(token + "a", token));
    EXPECT_FALSE(same_secret(token.substr(0, 63), token));
    EXPECT_FALSE(same_secret("", ""));  // no secret opens nothing

    std::string a, b, problem;
    ASSERT_TRUE(make_token(a, problem)) << problem;
    ASSERT_TRUE(make_token(b, problem)) << problem;
    EXPECT_EQ(a.size(), 64u);  // 256 bits
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}

}  // namespace
