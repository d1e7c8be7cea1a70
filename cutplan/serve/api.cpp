// The routes of cutplan serve: the page's files (its HTML, its CSS and a module per view), open to
// anyone who passes the Host check, and the JSON API under /api/, which needs the token as well.
// Every request meets check_request before anything else looks at it; answers are JSON with an
// "error" on failure, never cached, and the page may load nothing but its own files.
#include <httplib.h>

#include <cstring>

#include "cutplan/report/report.h"
#include "cutplan/serve/serve.h"

namespace {

using ordered_json = nlohmann::ordered_json;

// The Content-Security-Policy sent with each page file: scripts, styles and fetches may come from
// the server's own origin, images also from data: and blob: URLs, and the page may not be framed,
// post forms or set a base URL.
const char* const page_policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// One header's value; a header given twice counts as given wrongly.
std::string single_header(const httplib::Request& req, const char* name, bool& present) {
    const size_t count = req.get_header_value_count(name);
    present = count > 0;
    // A header given once yields its value. Given twice or more, it yields "\n", which no single
    // header line can carry, so two copies are never read as if the first stood alone. When
    // absent, it yields an empty string with present false.
    return count == 1 ? req.get_header_value(name) : std::string(count > 1 ? "\n" : "");
}

request_facts facts_of(const httplib::Request& req) {
    request_facts f;
    // A scratch flag for Host, Authorization and Transfer-Encoding, whose presence is not kept.
    // Only Origin and Content-Length record whether they were given at all.
    bool present = false;
    f.method = req.method;
    f.path = req.path;
    // Only the start line and headers are read, so these facts can be judged before any of the
    // body arrives.
    f.host = single_header(req, "Host", present);
    f.origin = single_header(req, "Origin", f.has_origin);
    f.authorization = single_header(req, "Authorization", present);
    f.content_length = single_header(req, "Content-Length", f.has_content_length);
    f.transfer_encoding = single_header(req, "Transfer-Encoding", present);
    return f;
}

void send_json(httplib::Response& res, int status, const ordered_json& j) {
    res.status = status;
    // Every JSON answer is set here: status first, then the text with its UTF-8 content type.
    res.set_content(json_text(j), "application/json; charset=utf-8");
}

void send_error(httplib::Response& res, int status, const std::string& message) {
    send_json(res, status, ordered_json{{"error", message}});
}

// The request's body as a JSON object; false after answering 400.
bool body_object(const httplib::Request& req, httplib::Response& res, nlohmann::json& j) {
    // Parsing without a callback and with exceptions off turns malformed text into a discarded
    // value instead of a throw. A bad body therefore ends in this 400, never in the exception
    // handler's 500.
    j = nlohmann::json::parse(req.body, nullptr, false);
    // Arrays, strings and numbers are valid JSON but are refused as well, since each caller reads
    // named keys from an object.
    if (j.is_discarded() || !j.is_object()) {
        send_error(res, 400, "the request body is not a JSON object");
        return false;
    }
    return true;
}

std::string content_type_of(const std::string& name) {
    const auto ends = [&](const char* ext) {
        const size_t n = std::strlen(ext);
        // A suffix test: "app.js" ends in ".js". The size check comes before compare, so a name
        // shorter than the extension never matches and the offset never underflows.
        return name.size() >= n && name.compare(name.size() - n, n, ext) == 0;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    // With the nosniff header that add_routes sets by default, a browser takes this type as given
    // rather than guessing one.
    return "application/octet-stream";
}

void add_page(httplib::Server& server) {
    for (const page_file& f : page_files()) {
        const std::string name = f.name;
        // f and name are captured by value, since the loop variable ends with each pass while the
        // route lasts as long as the server.
        const auto serve = [f, name](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Security-Policy", page_policy);
            res.set_content(reinterpret_cast<const char*>(f.data), f.size, content_type_of(name));
        };
        server.Get("/" + name, serve);
        // "/" gets the same handler as "/index.html", with the same policy header.
        if (name == "index.html") server.Get("/", serve);
    }
}

}  // namespace

void add_routes(httplib::Server& server, run_book& book, const guard_rules& rules) {
    // These default headers go on every response, refusals and errors included.
    server.set_default_headers({{"Cache-Control", "no-store"},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"X-Frame-Options", "DENY"}});
    // A body longer than serve_max_body is refused by the library with 413, and the error handler
    // below words that refusal.
    server.set_payload_max_length(serve_max_body);

    // Every request is judged on its headers before a byte of its body is read; a refused one
    // is answered and its connection closed, its body never read.
    const auto refuse = [](httplib::Response& res, const verdict& v) {
        // The refused body stays unread on the connection, so keeping it open would read its bytes
        // as the next request.
        res.set_header("Connection", "close");
        send_error(res, v.status, v.message);
    };
    server.set_pre_routing_handler(
        [&rules, refuse](const httplib::Request& req, httplib::Response& res) {
            const verdict v = check_request(facts_of(req), rules);
            // A status of 0 means the request passes, and Unhandled lets routing go on to the
            // handlers below.
            if (v.status == 0) return httplib::Server::HandlerResponse::Unhandled;
            refuse(res, v);
            return httplib::Server::HandlerResponse::Handled;
        });
    // A client that asks before it sends its body hears the refusal instead of "100 Continue".
    server.set_expect_100_continue_handler(
        [&rules, refuse](const httplib::Request& req, httplib::Response& res) {
            const verdict v = check_request(facts_of(req), rules);
            // 100 tells the client to send its body. Any other status returned is sent in its
            // place, after refuse has written the error, and the body is never sent.
            if (v.status == 0) return 100;
            refuse(res, v);
            return v.status;
        });
    // The library's own refusals (413, 400, 404) and anything else left without a body.
    server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        // A response that already has a body keeps it, such as a 400 from a route. Only bare
        // statuses from the library get a JSON error here.
        if (!res.body.empty()) return;
        if (res.status == 413) {
            send_error(
                res, 413,
                "the request is larger than " + std::to_string(serve_max_body >> 20) + " MiB");
        } else if (res.status == 404) {
            send_error(res, 404, "nothing here: " + req.path);
        } else {
            send_error(res, res.status,
                       "the request was refused (HTTP status " + std::to_string(res.status) + ")");
        }
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
            // Kept for throws of types outside std::exception, which the empty catch (...)
            // swallows.
            std::string what = "the server failed";
            try {
                // The exception is rethrown only to test its type. bad_alloc is caught before
                // std::exception because it derives from it and would otherwise take the general
                // message.
                std::rethrow_exception(ep);
            } catch (const std::bad_alloc&) {
                what = "the server ran out of memory";
            } catch (const std::exception& e) {
                what = std::string("the server failed: ") + e.what();
            } catch (...) {
            }
            send_error(res, 500, what);
        });

    add_page(server);

    server.Get("/api/runs", [&book](const httplib::Request&, httplib::Response& res) {
        send_json(res, 200, book.list());
    });

    server.Post("/api/runs", [&book](const httplib::Request& req, httplib::Response& res) {
        page_order order;
        page_problem problem;
        // On failure, problem locates the bad cell by table, row and column, and all three go into
        // the 400 answer beside the text.
        if (!read_page_order(req.body, book.program_names(), order, problem)) {
            send_json(res, 400,
                      ordered_json{{"error", problem_text(problem)},
                                   {"table", problem.table},
                                   {"row", problem.row},
                                   {"column", problem.column}});
            return;
        }
        std::string id, why;
        int status = 0;
        // book.add picks the status of its own refusals. On success the answer is 201 with the new
        // run's id and the order's notes.
        if (!book.add(order, id, status, why)) {
            send_error(res, status, why);
            return;
        }
        send_json(res, 201, ordered_json{{"id", id}, {"notes", order.notes}});
    });

    server.Post("/api/check", [&book](const httplib::Request& req, httplib::Response& res) {
        // /api/check answers 200 even when it finds problems; an empty array means none were
        // found.
        ordered_json problems = ordered_json::array();
        for (const page_problem& p : check_page_order(req.body, book.program_names()))
            problems.push_back({{"table", p.table},
                                {"row", p.row},
                                {"column", p.column},
                                {"what", p.what},
                                {"text", problem_text(p)}});
        send_json(res, 200, ordered_json{{"problems", std::move(problems)}});
    });

    server.Post("/api/tables", [](const httplib::Request& req, httplib::Response& res) {
        nlohmann::json j;
        if (!body_object(req, res, j)) return;
        const std::string table =
            j.contains("table") && j["table"].is_string() ? j["table"].get<std::string>() : "";
        if ((table != "stock" && table != "items") || !j.contains("text") ||
            !j["text"].is_string()) {
            send_error(res, 400, "give \"table\" (stock or items) and \"text\"");
            return;
        }
        std::vector<page_row> rows;
        file_error err;
        // Only the string "comma" selects the comma mark. A missing, different or non-string value
        // compares false and keeps the default.
        const bool comma = j.contains("decimal_mark") && j["decimal_mark"] == "comma";
        if (!page_table_cells(j["text"].get<std::string>(), table == "items", rows, err, comma)) {
            send_json(res, 400, ordered_json{{"error", err.what}, {"line", err.line}});
            return;
        }
        ordered_json out = ordered_json::array();
        for (const page_row& r : rows) {
            ordered_json row{{"length", r.length}, {"quantity", r.quantity}};
            // Only items rows carry a label. page_table_cells is told which kind it reads through
            // table == "items".
            if (table == "items") row["label"] = r.label;
            out.push_back(std::move(row));
        }
        send_json(res, 200, ordered_json{{"rows", std::move(out)}});
    });

    // The pattern takes "run-" and 1 to 12 digits, and matches[1] is the whole id with its prefix.
    // Any other id matches no route and falls to the 404 of the error handler.
    server.Get(R"(/api/runs/(run-\d{1,12}))",
               [&book](const httplib::Request& req, httplib::Response& res) {
                   ordered_json j;
                   if (!book.detail(req.matches[1], j)) {
                       send_error(res, 404, "no run " + req.matches[1].str());
                       return;
                   }
                   send_json(res, 200, j);
               });

    server.Get(R"(/api/runs/(run-\d{1,12})/order)",
               [&book](const httplib::Request& req, httplib::Response& res) {
                   ordered_json j;
                   std::string why;
                   int status = 0;
                   // book.order reports its own status for a refusal, so a failure here need not
                   // be 404.
                   if (!book.order(req.matches[1], j, status, why)) {
                       send_error(res, status, why);
                       return;
                   }
                   send_json(res, 200, j);
               });

    server.Post(R"(/api/runs/(run-\d{1,12})/rename)", [&book](const httplib::Request& req,
                                                              httplib::Response& res) {
        nlohmann::json j;
        if (!body_object(req, res, j)) return;
        if (!j.contains("title") || !j["title"].is_string()) {
            send_error(res, 400, "give the run's new \"title\"");
            return;
        }
        std::string title, why;
        int status = 0;
        // The answer echoes the title that book.rename hands back in title, not the string the
        // request sent.
        if (!book.rename(req.matches[1], j["title"].get<std::string>(), title, status, why)) {
            send_error(res, status, why);
            return;
        }
        send_json(res, 200, ordered_json{{"title", title}});
    });

    server.Delete(R"(/api/runs/(run-\d{1,12}))",
                  [&book](const httplib::Request& req, httplib::Response& res) {
                      std::string why;
                      int status = 0;
                      if (!book.remove(req.matches[1], status, why)) {
                          send_error(res, status, why);
                          return;
                      }
                      send_json(res, 200, ordered_json{{"deleted", req.matches[1].str()}});
                  });

    server.Post(R"(/api/runs/(run-\d{1,12})/stop)",
                [&book](const httplib::Request& req, httplib::Response& res) {
                    // book.stop gives only a bool, so any failure is answered as an unknown run.
                    if (!book.stop(req.matches[1])) {
                        send_error(res, 404, "no run " + req.matches[1].str());
                        return;
                    }
                    send_json(res, 200, ordered_json{{"stopping", true}});
                });

    server.Post(R"(/api/runs/(run-\d{1,12})/cancel)",
                [&book](const httplib::Request& req, httplib::Response& res) {
                    nlohmann::json j;
                    if (!body_object(req, res, j)) return;
                    // A missing or non-string "program" is passed on as "", and every refusal from
                    // book.cancel answers 409.
                    const std::string program = j.contains("program") && j["program"].is_string()
                                                    ? j["program"].get<std::string>()
                                                    : "";
                    std::string why;
                    if (!book.cancel(req.matches[1], program, why)) {
                        send_error(res, 409, why);
                        return;
                    }
                    send_json(res, 200, ordered_json{{"cancelled", program}});
                });

    // Marked as cut, or the mark taken back: the store gives and takes the plan's offcuts.
    server.Post(R"(/api/runs/(run-\d{1,12})/cut)",
                [&book](const httplib::Request& req, httplib::Response& res) {
                    nlohmann::json j;
                    if (!body_object(req, res, j)) return;
                    // Only a JSON true undoes the mark; missing, false or non-boolean values mark
                    // the run as cut. The answer's "cut" is therefore !undo.
                    const bool undo = j.contains("undo") && j["undo"].is_boolean() &&
                                      j["undo"].get<bool>();
                    std::string why;
                    int status = 0;
                    if (!book.cut(req.matches[1], undo, status, why)) {
                        send_error(res, status, why);
                        return;
                    }
                    send_json(res, 200, ordered_json{{"cut", !undo}});
                });

    server.Get("/api/offcuts", [&book](const httplib::Request&, httplib::Response& res) {
        send_json(res, 200, book.offcuts());
    });
    server.Get("/api/offcuts.csv", [&book](const httplib::Request&, httplib::Response& res) {
        std::string text, why;
        // A CSV that cannot be made answers 409. Otherwise the text goes out as CSV with the
        // default status.
        if (!book.offcuts_csv(text, why)) {
            send_error(res, 409, why);
            return;
        }
        res.set_content(text, "text/csv; charset=utf-8");
    });
    server.Post("/api/offcuts/edit", [&book](const httplib::Request& req, httplib::Response& res) {
        nlohmann::json j;
        if (!body_object(req, res, j)) return;
        // "index" must be a non-negative integer, while "count" may be any integer, so a negative
        // count passes here and is left to book.edit_offcut. A value like 3.0 parses as a float
        // and fails both tests.
        if (!j.contains("index") || !j["index"].is_number_unsigned() || !j.contains("row") ||
            !j["row"].is_object() || !j.contains("count") || !j["count"].is_number_integer()) {
            send_error(res, 400, "give the row's \"index\", the \"row\" as shown and its new \"count\"");
            return;
        }
        std::string why;
        int status = 0;
        if (!book.edit_offcut(j["index"].get<size_t>(), j["row"], j["count"].get<long long>(),
                              status, why)) {
            send_error(res, status, why);
            return;
        }
        // The answer is the whole offcut list as it stands after the edit, not just the changed
        // row.
        send_json(res, 200, book.offcuts());
    });

    // The second group limits the file kind to six names. book.file supplies the content, its type
    // and the status of any refusal.
    server.Get(R"(/api/runs/(run-\d{1,12})/files/(task|result|csv|cuts|svg|json))",
               [&book](const httplib::Request& req, httplib::Response& res) {
                   std::string content, type, why;
                   int status = 0;
                   if (!book.file(req.matches[1], req.matches[2], content, type, status, why)) {
                       send_error(res, status, why);
                       return;
                   }
                   res.set_content(content, type);
               });
}
