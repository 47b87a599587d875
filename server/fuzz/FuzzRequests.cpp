// libFuzzer target over everything the service reads from the network before any database call:
// the HTTP/1.1 request parser with the service's limits, and the readers of every request body,
// query and header. Besides crashes it checks that whatever the readers accept obeys the rules.
#include "Credentials.h"
#include "Text.h"
#include "Validation.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace zv::server;
namespace beast = boost::beast;
namespace http = boost::beast::http;

// The fuzzer reports abort as a crash, so a broken rule on accepted input is found just like a
// memory fault.
void _require(bool condition) {
    if (!condition) std::abort();
}

// Each accepted registration is decoded again and checked against the limits the reader enforces;
// a refusal is simply ignored.
void _check_registration(std::string_view body) {
    const auto parsed = parse_registration(body);
    if (const auto* registration = std::get_if<Registration>(&parsed)) {
        const auto name = decode_utf8(registration->player_name);
        _require(name && !name->empty() && name->size() <= MAX_NAME_LENGTH);
        for (char32_t c : *name) _require(!is_control_character(c));
        const auto password = decode_utf8(registration->password);
        _require(password && password->size() >= MIN_PASSWORD_LENGTH && password->size() <= MAX_PASSWORD_LENGTH);
        // An empty e-mail also decodes, to zero code points, and passes both checks.
        _require(decode_utf8(registration->email).has_value());
        _require(decode_utf8(registration->email)->size() <= MAX_EMAIL_LENGTH);
    }
}

void _check_result(std::string_view body) {
    const auto parsed = parse_result(body);
    if (const auto* result = std::get_if<ResultInput>(&parsed)) {
        _require(result->player_id > 0);
        _require(result->stage_id >= 1 && result->stage_id <= MAX_STAGE);
        _require(result->correct_hits >= 0 && result->correct_hits <= MAX_CORRECT_HITS);
        _require(result->error_count >= 0);
        _require(result->score_value == 10 * result->correct_hits);
        // Accuracy may stray outside 0 to 100 only by the tolerance the plausibility check allows.
        _require(std::isfinite(result->accuracy) && result->accuracy >= -ACCURACY_TOLERANCE &&
                 result->accuracy <= 100.0 + ACCURACY_TOLERANCE + 1e-6);
        _require(result->letters_per_minute >= 0 && result->letters_per_minute <= MAX_LETTERS_PER_MINUTE);
        _require(result->target_achieved == (result->correct_hits >= stage_target_letters(result->stage_id)));
        // The accepted result must pass the plausibility rules a second time unchanged.
        _require(!check_result_plausible(*result).has_value());
    }
}

void _check_query(std::string_view query) {
    const auto parsed = parse_ranking_query(query);
    if (const auto* ranking = std::get_if<RankingQuery>(&parsed)) {
        _require(ranking->limit >= 1 && ranking->limit <= MAX_RANKING_LIMIT);
        _require(!ranking->stage_id || (*ranking->stage_id >= 1 && *ranking->stage_id <= MAX_STAGE));
    }
}

// The whole road of a raw request: parse it as the server does, then read its parts.
void _check_raw_request(std::string_view bytes) {
    http::request_parser<http::string_body> parser;
    // Body and header are capped at 16 KiB and 8 KiB. Eager mode makes the single put parse the
    // body along with the header.
    parser.body_limit(16 * 1024);
    parser.header_limit(8 * 1024);
    parser.eager(true);
    beast::error_code ec;
    parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
    // The target and header fields are read as soon as the header is complete, even if the body is
    // not.
    if (ec || !parser.is_header_done()) return;
    const auto& request = parser.get();
    const std::string_view target = request.target();
    (void)bearer_token(request[http::field::authorization]);
    const auto question = target.find('?');
    if (question != std::string_view::npos) _check_query(target.substr(question + 1));
    // The body readers run only on a complete message.
    if (!parser.is_done()) return;
    const std::string_view path = target.substr(0, question);
    const std::string_view body = request.body();
    if (path == "/api/auth/register") _check_registration(body);
    if (path == "/api/auth/login") (void)parse_login(body);
    if (path == "/api/scores") _check_result(body);
    // rfind at position 0 is a prefix test. The 13 characters of "/api/players/" are cut off, and
    // the rest is percent-decoded before being read as an id.
    if (path.rfind("/api/players/", 0) == 0) {
        if (const auto id = decode_query_component(path.substr(13))) (void)parse_player_id(*id);
    }
}

}  // namespace

// The first byte selects the reader and the rest is its input: a first byte of 7 gives 7 % 6 = 1,
// the registration reader. Empty input has no selector and is skipped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
        case 0: _check_raw_request(input); break;
        case 1: _check_registration(input); break;
        case 2: (void)parse_login(input); break;
        case 3: _check_result(input); break;
        case 4: _check_query(input); break;
        default: {
            // A checked name checks again to itself: trimming and folding are stable.
            const auto checked = check_player_name(input);
            if (const auto* name = std::get_if<PlayerName>(&checked)) {
                const auto again = check_player_name(name->display);
                _require(std::holds_alternative<PlayerName>(again) && std::get<PlayerName>(again).key == name->key);
            }
            (void)bearer_token(input);
            break;
        }
    }
    return 0;
}
