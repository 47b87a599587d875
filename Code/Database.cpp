/*
 * Carries out each operation as one HTTP request: the operation builds a JSON payload or query,
 * _request_json assembles the address from _load_api_base_url (which rereads the .env files every
 * time), sends it, decodes a 2xx body and throws ApiRequestError for other statuses, and the
 * operation then handles the statuses it knows and hands the rest to _raise_api_error. Answers
 * become records through five field rules (identifier, text, integer, real, boolean) that share
 * one test for an empty wire value and throw DatabaseAnswerError via _fail_mapping for any value
 * they cannot take.
 */
#include "Database.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "AppPaths.h"
#include "DotEnv.h"
#include "JsonText.h"
#include "LocalProfile.h"
#include "platform/HttpClient.h"

namespace zv {

using nlohmann::ordered_json;

DatabaseRequestError::DatabaseRequestError(int status_code, const std::string& detail)
    : std::runtime_error(detail), status_code_(status_code) {}

namespace database_detail {

// The detail is kept in its own member as well as being the message, so detail() can hand out a
// reference to a std::string.
ApiRequestError::ApiRequestError(int status_code, const std::string& detail)
    : std::runtime_error(detail), status_code_(status_code), detail_(detail) {}

namespace {

constexpr std::string_view WHITE_SPACE = " \t\n\r\v\f";
constexpr std::string_view GENERIC_FAILURE_MESSAGE = "Falha ao comunicar com a API.";
constexpr std::string_view INVALID_REGISTRATION_MESSAGE = "A API retornou um cadastro invalido.";
constexpr std::string_view NOT_UTF8_MESSAGE = "A API respondeu com um texto que nao e UTF-8.";
constexpr std::string_view MALFORMED_JSON_MESSAGE = "A API respondeu com um JSON invalido.";
constexpr std::string_view UNEXPECTED_DATA_MESSAGE = "A API retornou dados em formato inesperado.";
constexpr std::string_view TOO_LARGE_MESSAGE = "A resposta da API excede o tamanho permitido.";
constexpr std::string_view BROKEN_CONNECTION_MESSAGE = "A conexao com a API foi interrompida.";

// `text` without the given characters at both ends.
std::string_view _trim(std::string_view text, std::string_view characters = WHITE_SPACE) {
    // No kept character means the result is empty; otherwise the span runs from the first to the
    // last kept character, so "  ab " gives first 2, last 3 and "ab".
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

// ASCII letters in lower case; other bytes unchanged.
std::string _to_lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // Only bytes A to Z change, so UTF-8 sequences, whose bytes are all 0x80 or above, pass
        // through intact.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// ASCII digits only, whatever the C locale says.
bool _is_digit(char c) { return c >= '0' && c <= '9'; }

// Bytes that travel unencoded in a query or a path segment.
bool _is_unreserved(unsigned char c) {
    // Letters, digits and "_", ".", "-", "~" pass as they are; everything else is escaped, except
    // that form encoding turns a space into "+".
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || _is_digit(static_cast<char>(c)) ||
           c == '_' || c == '.' || c == '-' || c == '~';
}

// One byte as "%" and two upper-case hexadecimal digits.
void _append_percent_byte(std::string& out, unsigned char byte) {
    static constexpr std::string_view HEX = "0123456789ABCDEF";
    out += '%';
    // The high four bits pick the first digit and the low four the second, so byte 0xC3 becomes
    // "%C3".
    out += HEX[byte >> 4];
    out += HEX[byte & 0x0F];
}

// The player's message for an unreachable service, naming the address in force right now.
std::string _connection_message() {
    // The address is looked up again here, after the failed request, so the message shows whatever
    // the environment and .env files give at this moment.
    return "Nao foi possivel conectar com a API do jogo. URL atual: " + _load_api_base_url() +
           ". Defina ZV_API_BASE_URL no .env se necessario.";
}

// The session token to send, when one is stored.
std::optional<std::string> _stored_session_token() {
    try {
        return load_session_token();
    } catch (const std::exception&) {
        // An unreadable token file counts as no token: the service then answers 401.
        return std::nullopt;
    }
}

// --- The five mapping rules -------------------------------------------------------------------

// A record that cannot be mapped fails the whole operation.
[[noreturn]] void _fail_mapping() {
    throw DatabaseAnswerError(std::string(UNEXPECTED_DATA_MESSAGE));
}

// Whether a wire value counts as empty: missing, null, false, zero, "", [] or {}.
bool _is_empty_wire_value(const ordered_json* value) {
    if (value == nullptr || value->is_null()) return true;
    if (value->is_boolean()) return !value->get<bool>();
    // Each number kind is compared in its own type; only an exact zero counts as empty, so 0.0
    // does but 0.001 does not.
    if (value->is_number_integer()) return value->get<long long>() == 0;
    if (value->is_number_unsigned()) return value->get<unsigned long long>() == 0;
    if (value->is_number_float()) return value->get<double>() == 0.0;
    if (value->is_string()) return value->get_ref<const std::string&>().empty();
    return value->empty();  // arrays and objects; a number was handled above
}

// The member called `name`, or null when the object lacks it.
const ordered_json* _member(const ordered_json& object, std::string_view name) {
    const auto found = object.find(name);
    // The pointer refers into `object` and stays valid only as long as that object is neither
    // destroyed nor changed.
    return found == object.end() ? nullptr : &*found;
}

// A whole decimal number in text: optional sign, ASCII digits, white space around allowed.
std::optional<long long> _parse_whole_number(std::string_view text) {
    const std::string_view trimmed = _trim(text);
    std::string_view digits = trimmed;
    // The sign is stripped only for the digit check; `trimmed` keeps it, so " +42 " passes with
    // digits "42" while a lone "-" leaves nothing and fails.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), _is_digit)) {
        return std::nullopt;
    }
    // from_chars takes a minus sign but no plus sign.
    const std::string_view number_text = trimmed.front() == '+' ? trimmed.substr(1) : trimmed;
    long long number = 0;
    const auto [end, error] =
        std::from_chars(number_text.data(), number_text.data() + number_text.size(), number);
    // A value past long long, such as twenty nines, gives result_out_of_range and so no number
    // rather than a wrapped one.
    if (error != std::errc{} || end != number_text.data() + number_text.size()) return std::nullopt;
    return number;
}

// A decimal number in text: optional sign, digits with an optional fraction, an optional
// exponent, white space around allowed. No hexadecimal, infinity or NaN.
std::optional<double> _parse_decimal_number(std::string_view text) {
    const std::string owned(_trim(text));
    std::size_t at = 0;
    const auto skip_digits = [&] {
        const std::size_t start = at;
        while (at < owned.size() && _is_digit(owned[at])) ++at;
        return at - start;
    };
    // The text is scanned by hand first so that only the plain grammar reaches from_chars, which
    // would otherwise also take words such as "inf" and "nan".
    if (at < owned.size() && (owned[at] == '+' || owned[at] == '-')) ++at;
    std::size_t mantissa_digits = skip_digits();
    if (at < owned.size() && owned[at] == '.') {
        ++at;
        mantissa_digits += skip_digits();
    }
    // A sign or point alone gives zero mantissa digits and fails; ".5" and "5." each count one
    // digit and pass.
    if (mantissa_digits == 0) return std::nullopt;
    if (at < owned.size() && (owned[at] == 'e' || owned[at] == 'E')) {
        ++at;
        if (at < owned.size() && (owned[at] == '+' || owned[at] == '-')) ++at;
        // An exponent marker needs digits after its optional sign: "1e" and "1e+" fail, "1e-3"
        // passes.
        if (skip_digits() == 0) return std::nullopt;
    }
    // Anything left over, such as the comma in "1,5" or the "x" in "2x", rejects the whole text.
    if (at != owned.size()) return std::nullopt;
    const std::string_view number_text =
        owned.front() == '+' ? std::string_view(owned).substr(1) : std::string_view(owned);
    double number = 0.0;
    const auto [end, error] =
        std::from_chars(number_text.data(), number_text.data() + number_text.size(), number);
    // A magnitude past the range of double, such as "1e999", gives result_out_of_range and no
    // number.
    if (error != std::errc{} || end != number_text.data() + number_text.size()) return std::nullopt;
    return number;
}

// Missing or null: empty; a text unchanged; a whole number in decimal digits.
std::string _identifier_rule(const ordered_json& object, std::string_view name) {
    const ordered_json* value = _member(object, name);
    // Here false, 0 and "" are not empty: the integer 0 maps to "0" and false fails, unlike under
    // the text rule.
    if (value == nullptr || value->is_null()) return {};
    if (value->is_string()) return value->get<std::string>();
    // dump writes an integer in plain decimal digits, so 42 becomes "42"; a real, a boolean, an
    // array or an object falls through to the failure.
    if (value->is_number_integer() || value->is_number_unsigned()) return value->dump();
    _fail_mapping();
}

// Empty: the empty text; a text unchanged; a number in its JSON form.
std::string _text_rule(const ordered_json& object, std::string_view name) {
    const ordered_json* value = _member(object, name);
    // Every empty value maps to "", so the number 0 gives "" while 7 gives "7" and 2.5 its JSON
    // form; true, and arrays or objects with members, fail.
    if (_is_empty_wire_value(value)) return {};
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number()) return value->dump();
    _fail_mapping();
}

// Empty: `fallback`; a whole number; a real cut toward zero; true; a text holding a whole number.
long long _integer_rule(const ordered_json& object, std::string_view name, long long fallback) {
    const ordered_json* value = _member(object, name);
    if (_is_empty_wire_value(value)) return fallback;
    if (value->is_number_integer()) return value->get<long long>();
    if (value->is_number_unsigned()) {
        const auto number = value->get<unsigned long long>();
        // Values from 2^63 up fit unsigned long long but not long long, so they fail instead of
        // wrapping negative.
        if (number > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            _fail_mapping();
        }
        return static_cast<long long>(number);
    }
    if (value->is_number_float()) {
        const double cut = std::trunc(value->get<double>());
        // 2^63 as a double: the first value past the range of long long.
        constexpr double LIMIT = 9223372036854775808.0;
        // trunc cuts -2.7 to -2; 1e19 lies outside and fails; the negated form of the range test
        // also sends a NaN to the failure.
        if (!(cut >= -LIMIT && cut < LIMIT)) _fail_mapping();
        return static_cast<long long>(cut);
    }
    if (value->is_boolean()) return 1;  // false is empty
    if (value->is_string()) {
        // A text such as " 12 " gives 12, while "1.5" or a text of white space alone fails; the
        // empty text was already the fallback.
        if (const auto number = _parse_whole_number(value->get_ref<const std::string&>()))
            return *number;
    }
    _fail_mapping();
}

// The integer rule for a field of type int.
int _int_field(const ordered_json& object, std::string_view name, int fallback) {
    const long long number = _integer_rule(object, name, fallback);
    // A value such as 3000000000 passes the integer rule but not this check; the fallback itself
    // is an int and always passes.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        _fail_mapping();
    }
    return static_cast<int>(number);
}

// Empty: 0.0; a number; true as 1.0; a text holding a decimal number.
double _real_rule(const ordered_json& object, std::string_view name) {
    const ordered_json* value = _member(object, name);
    if (_is_empty_wire_value(value)) return 0.0;
    // Integers are read as doubles, so 3 gives 3.0.
    if (value->is_number()) return value->get<double>();
    if (value->is_boolean()) return 1.0;
    if (value->is_string()) {
        // Only a point separates the fraction, so "12.5" gives 12.5 and "12,5" fails.
        if (const auto number = _parse_decimal_number(value->get_ref<const std::string&>()))
            return *number;
    }
    _fail_mapping();
}

// Set by any value that is not empty.
bool _boolean_rule(const ordered_json& object, std::string_view name) {
    // Because only the empty test decides, the number 0 gives false but the text "0" or "false"
    // gives true.
    return !_is_empty_wire_value(_member(object, name));
}

// The ranking rows of an answer: objects mapped in order, anything else skipped.
std::vector<HighScoreEntry> _map_high_score_list(const std::optional<ordered_json>& answer) {
    std::vector<HighScoreEntry> entries;
    // An answer that is absent or not an array gives an empty ranking; a single row that fails to
    // map throws and loses the whole list.
    if (!answer || !answer->is_array()) return entries;
    for (const auto& element : *answer) {
        if (element.is_object()) entries.push_back(_map_high_score_payload(element));
    }
    return entries;
}

// The stages of an answer: objects mapped in order, anything else skipped.
std::vector<StageInfo> _map_stage_list(const std::optional<ordered_json>& answer) {
    std::vector<StageInfo> stages;
    // Same shape as the ranking list: a non-array answer gives no stages, and one unmappable stage
    // fails the whole call.
    if (!answer || !answer->is_array()) return stages;
    for (const auto& element : *answer) {
        if (element.is_object()) stages.push_back(_map_stage_payload(element));
    }
    return stages;
}

// The session token that a sign-in answer carries; empty when it holds none in a form that can
// travel in a header.
std::string _read_session_token(const std::optional<ordered_json>& answer) {
    // Any answer lacking a string sessionToken, or holding one that is_valid_session_token
    // refuses, gives the empty token, which SignIn carries as none sent.
    if (!answer || !answer->is_object()) return {};
    const ordered_json* token = _member(*answer, "sessionToken");
    if (token == nullptr || !token->is_string()) return {};
    const auto& text = token->get_ref<const std::string&>();
    return is_valid_session_token(text) ? text : std::string{};
}

}  // namespace

// --- Transport --------------------------------------------------------------------------------

std::string _normalize_api_base_url(std::string_view base_url) {
    // White space goes first, then one layer each of backticks, double quotes and single quotes in
    // that order, then white space again, so double quotes inside single quotes survive.
    std::string_view address = _trim(base_url);
    address = _trim(address, "`");
    address = _trim(address, "\"");
    address = _trim(address, "'");
    address = _trim(address);
    // A value of only quotes and white space ends here as the default address.
    if (address.empty()) return std::string(DEFAULT_API_BASE_URL);
    std::string normalized(address);
    if (!normalized.starts_with("http://") && !normalized.starts_with("https://")) {
        normalized.insert(0, "https://");
    }
    while (!normalized.empty() && normalized.back() == '/') normalized.pop_back();
    return normalized;
}

std::string _load_api_base_url() {
    const auto executable_root = get_executable_root();
    // Both files are read into the environment before any key is looked up; the runtime root's
    // file is read only when that folder differs, so one file is never read twice.
    load_dot_env_file(executable_root / ".env");
    const auto runtime_root = get_runtime_root();
    if (runtime_root != executable_root) load_dot_env_file(runtime_root / ".env");
    for (const std::string_view key : ENV_API_BASE_URL_KEYS) {
        const char* value = std::getenv(std::string(key).c_str());
        // A key set to white space alone counts as unset, and the next key is tried.
        const std::string_view trimmed = _trim(value == nullptr ? "" : value);
        // Normalizing can still fall back to the default, for example when the value is only
        // quotes.
        if (!trimmed.empty()) return _normalize_api_base_url(trimmed);
    }
    return std::string(DEFAULT_API_BASE_URL);
}

std::string _encode_form_component(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (_is_unreserved(byte)) {
            out += c;
        } else if (byte == ' ') {
            out += '+';
        } else {
            // Every byte of a multi-byte character is escaped on its own: "ç" in UTF-8 becomes
            // "%C3%A7".
            _append_percent_byte(out, byte);
        }
    }
    return out;
}

std::string _encode_path_segment(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (_is_unreserved(byte)) {
            out += c;
        } else {
            // Space becomes "%20" and "/" becomes "%2F", so an identifier holding a slash stays a
            // single path segment.
            _append_percent_byte(out, byte);
        }
    }
    return out;
}

std::string _build_url(std::string_view path, const std::optional<Query>& query) {
    std::string url = _load_api_base_url() + "/";
    // Leading slashes are dropped so the base's one "/" is not doubled: "//api/x" and "api/x" give
    // the same address, and a path of only slashes leaves the address ending in "/".
    const auto path_start = path.find_first_not_of('/');
    if (path_start != std::string_view::npos) url += path.substr(path_start);
    if (!query) return url;
    std::string query_text;
    for (const auto& [key, value] : *query) {
        std::string value_text;
        // An absent value, and after conversion any empty text, drops the whole member; a number
        // always has text, so a limit of 0 would still be sent.
        if (std::holds_alternative<std::monostate>(value)) continue;
        if (const auto* number = std::get_if<long long>(&value))
            value_text = std::to_string(*number);
        if (const auto* text = std::get_if<std::string>(&value)) value_text = *text;
        if (value_text.empty()) continue;
        if (!query_text.empty()) query_text += '&';
        // Keys and values are both form-encoded and members keep the Query's order; with stageId
        // absent and orderBy empty, only "?limit=10" is added.
        query_text += _encode_form_component(key) + "=" + _encode_form_component(value_text);
    }
    if (!query_text.empty()) url += "?" + query_text;
    return url;
}

std::string _encode_request_body(const ordered_json& payload) { return write_json_line(payload); }

std::optional<ordered_json> _decode_response_body(std::string_view raw_body,
                                                  std::string_view content_type) {
    // An empty body is absent before any other test, so it never counts as malformed even when
    // declared as JSON.
    if (raw_body.empty()) return std::nullopt;
    // The UTF-8 test comes before parsing and holds whatever the content type says.
    if (!is_valid_utf8(raw_body)) throw DatabaseAnswerError(std::string(NOT_UTF8_MESSAGE));
    // A case-blind substring test, so "application/problem+json" and "Application/JSON;
    // charset=utf-8" both count as JSON.
    const bool declared_json = _to_lower_ascii(content_type).find("json") != std::string::npos;
    std::optional<ordered_json> value = read_json_text(raw_body);
    if (!value) {
        if (declared_json) throw DatabaseAnswerError(std::string(MALFORMED_JSON_MESSAGE));
        // A body that is not declared JSON and does not parse, such as a plain-text page, becomes
        // a JSON string holding the raw text.
        return ordered_json(std::string(raw_body));
    }
    // A body reading null is treated like an empty one, so callers need test only for absence.
    if (value->is_null()) return std::nullopt;
    return value;
}

std::string _read_error_detail(std::string_view raw_body, std::string_view content_type) {
    // Decoding can throw DatabaseAnswerError, which then leaves _request_json in place of an
    // ApiRequestError for that answer.
    const std::optional<ordered_json> decoded = _decode_response_body(raw_body, content_type);
    if (decoded && decoded->is_object()) {
        for (const std::string_view name : {"detail", "title"}) {
            const ordered_json* member = _member(*decoded, name);
            // An empty member is skipped, so a detail of "" with a title of "Bad" gives "Bad"; a
            // non-string member is returned in its JSON form, such as 404 as "404".
            if (_is_empty_wire_value(member)) continue;
            return member->is_string() ? member->get<std::string>() : member->dump();
        }
        return std::string(GENERIC_FAILURE_MESSAGE);
    }
    if (decoded && decoded->is_string()) {
        // A text answer is trimmed and used when anything is left; numbers, arrays and absent
        // bodies fall to the fixed message.
        const std::string_view text = _trim(decoded->get_ref<const std::string&>());
        if (!text.empty()) return std::string(text);
    }
    return std::string(GENERIC_FAILURE_MESSAGE);
}

std::optional<ordered_json> _request_json(std::string_view method, std::string_view path,
                                          const std::optional<ordered_json>& payload,
                                          const std::optional<Query>& query, bool allow_not_found,
                                          const std::optional<std::string>& bearer_token) {
    HttpRequest request;
    request.method = std::string(method);
    // Without a payload the body stays unset, though the JSON Content-Type header is sent on every
    // request.
    if (payload) request.body = _encode_request_body(*payload);
    request.url = _build_url(path, query);
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    // The token goes only into this header, built anew for each request.
    if (bearer_token) request.headers.emplace_back("Authorization", "Bearer " + *bearer_token);
    // Both limits take the same value: one bounds connecting, the other each wait for data.
    request.connect_timeout = std::chrono::seconds(REQUEST_TIMEOUT_SECONDS);
    request.silence_timeout = std::chrono::seconds(REQUEST_TIMEOUT_SECONDS);
    request.max_body_bytes = MAX_ANSWER_BODY_BYTES;

    HttpResponse response;
    try {
        response = perform_http_request(request);
    } catch (const HttpTransferError& error) {
        // Transport failures never become ApiRequestError: unreachable and timed out become the
        // player-facing DatabaseConfigError, the rest DatabaseAnswerError.
        switch (error.failure()) {
            case HttpFailure::unreachable:
            case HttpFailure::timed_out: throw DatabaseConfigError(_connection_message());
            case HttpFailure::body_too_large:
                throw DatabaseAnswerError(std::string(TOO_LARGE_MESSAGE));
            // A broken connection, like any failure value not listed, leaves the switch and
            // reaches the throw after it.
            case HttpFailure::broken: break;
        }
        throw DatabaseAnswerError(std::string(BROKEN_CONNECTION_MESSAGE));
    }
    // Only 200 to 299 counts as success; a 3xx status reaching this point is an error answer like
    // any other.
    if (response.status >= 200 && response.status <= 299) {
        return _decode_response_body(response.body, response.content_type);
    }
    // With allow_not_found a 404 is absent, the same result as an empty or null 2xx body.
    if (response.status == 404 && allow_not_found) return std::nullopt;
    throw ApiRequestError(static_cast<int>(response.status),
                          _read_error_detail(response.body, response.content_type));
}

void _raise_api_error(const ApiRequestError& error) {
    // Only 500 and 503 become DatabaseConfigError; 502 or 504 arrive as DatabaseRequestError with
    // their status.
    if (error.status_code() == 500 || error.status_code() == 503) {
        throw DatabaseConfigError(error.detail());
    }
    throw DatabaseRequestError(error.status_code(), error.detail());
}

// --- Records ----------------------------------------------------------------------------------

std::optional<PlayerProfile> _map_player_payload(const std::optional<ordered_json>& payload) {
    // Any empty answer, an empty object included, means no player; a non-empty answer that is not
    // an object, such as a text body, fails.
    if (!payload || _is_empty_wire_value(&*payload)) return std::nullopt;
    if (!payload->is_object()) _fail_mapping();
    PlayerProfile player;
    player.player_id = _identifier_rule(*payload, "playerId");
    player.player_name = _text_rule(*payload, "playerName");
    player.email = _text_rule(*payload, "email");
    player.notify_high_score = _boolean_rule(*payload, "notifyHighScore");
    // A missing or empty currentStage starts the player at stage 1; highestScore stays a long long
    // and is not held to the range of int.
    player.current_stage = _int_field(*payload, "currentStage", 1);
    player.highest_score = _integer_rule(*payload, "highestScore", 0);
    return player;
}

HighScoreEntry _map_high_score_payload(const ordered_json& payload) {
    HighScoreEntry entry;
    entry.player_name = _text_rule(payload, "playerName");
    // Missing integer fields fall back to 0 and missing reals to 0.0, so a sparse row still maps.
    entry.stage_id = _int_field(payload, "stageId", 0);
    entry.score_value = _integer_rule(payload, "scoreValue", 0);
    entry.correct_hits = _int_field(payload, "correctHits", 0);
    entry.error_count = _int_field(payload, "errorCount", 0);
    entry.accuracy = _real_rule(payload, "accuracy");
    entry.letters_per_minute = _real_rule(payload, "lettersPerMinute");
    entry.target_achieved = _boolean_rule(payload, "targetAchieved");
    entry.created_at = _text_rule(payload, "createdAt");
    return entry;
}

StageInfo _map_stage_payload(const ordered_json& payload) {
    StageInfo stage;
    // Missing stageId and stageOrder both give 0.
    stage.stage_id = _int_field(payload, "stageId", 0);
    stage.stage_name = _text_rule(payload, "stageName");
    stage.stage_order = _int_field(payload, "stageOrder", 0);
    return stage;
}

double _round_to_hundredths(double value) {
    // Infinities and NaN return unchanged before any text is written.
    if (!std::isfinite(value)) return value;
    // Fixed notation with two decimals rounds the exact binary value, halves to even, in any
    // C locale; reading those digits back gives the nearest double to them.
    char text[400];
    // 400 bytes hold any finite double in this form: the largest has 309 integer digits, and sign,
    // point and two decimals make 313.
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    double rounded = value;
    // The read's result is not checked; `rounded` starts as `value`, so a failed read leaves the
    // input as it was. For 2.675, stored just below it, the text is "2.67".
    std::from_chars(text, written.ptr, rounded);
    return rounded;
}

}  // namespace database_detail

// --- Operations -------------------------------------------------------------------------------

using namespace database_detail;

std::optional<PlayerProfile> find_player_by_id(const std::string& player_id) {
    std::optional<ordered_json> answer;
    try {
        answer =
            _request_json("GET", "/api/players/" + _encode_path_segment(player_id), std::nullopt,
                          std::nullopt, /*allow_not_found=*/true, _stored_session_token());
    } catch (const ApiRequestError& error) {
        // _raise_api_error never returns, so `answer` is only read after a successful request.
        _raise_api_error(error);
    }
    return _map_player_payload(answer);
}

SignIn register_player(const std::string& player_name, const std::string& password,
                       const std::string& email) {
    ordered_json payload = ordered_json::object();
    payload["playerName"] = player_name;
    payload["password"] = password;
    payload["email"] = email;
    std::optional<ordered_json> answer;
    try {
        // Registration sends no bearer token.
        answer = _request_json("POST", "/api/auth/register", payload);
    } catch (const ApiRequestError& error) {
        // 400 and 409 become DatabaseValueError carrying the service's explanation; every other
        // status goes through _raise_api_error.
        if (error.status_code() == 409 || error.status_code() == 400) {
            throw DatabaseValueError(error.detail());
        }
        _raise_api_error(error);
    }
    std::optional<PlayerProfile> player = _map_player_payload(answer);
    // A success with an empty body cannot yield a record, so it fails here; a missing token only
    // leaves the SignIn's token empty.
    if (!player) throw DatabaseAnswerError(std::string(INVALID_REGISTRATION_MESSAGE));
    return SignIn{std::move(*player), _read_session_token(answer)};
}

std::optional<SignIn> authenticate_player(const std::string& player_name,
                                          const std::string& password) {
    ordered_json payload = ordered_json::object();
    payload["playerName"] = player_name;
    payload["password"] = password;
    std::optional<ordered_json> answer;
    try {
        answer = _request_json("POST", "/api/auth/login", payload);
    } catch (const ApiRequestError& error) {
        // 401 and 404 both mean the name or password was refused, and give no sign-in rather than
        // an error.
        if (error.status_code() == 401 || error.status_code() == 404) return std::nullopt;
        if (error.status_code() == 400) throw DatabaseValueError(error.detail());
        _raise_api_error(error);
    }
    std::optional<PlayerProfile> player = _map_player_payload(answer);
    // A 2xx answer with an empty body also counts as no sign-in.
    if (!player) return std::nullopt;
    return SignIn{std::move(*player), _read_session_token(answer)};
}

std::optional<PlayerProfile> save_stage_result(const std::string& player_id, int stage_id,
                                               long long score_value, int correct_hits,
                                               int error_count, double accuracy,
                                               double letters_per_minute, bool target_achieved) {
    ordered_json payload = ordered_json::object();
    payload["playerId"] = player_id;
    payload["stageId"] = stage_id;
    payload["scoreValue"] = score_value;
    payload["correctHits"] = correct_hits;
    payload["errorCount"] = error_count;
    // Only accuracy and speed are rounded; the counts go as given.
    payload["accuracy"] = _round_to_hundredths(accuracy);
    payload["lettersPerMinute"] = _round_to_hundredths(letters_per_minute);
    payload["targetAchieved"] = target_achieved;
    std::optional<ordered_json> answer;
    try {
        answer = _request_json("POST", "/api/scores", payload, std::nullopt, false,
                               _stored_session_token());
    } catch (const ApiRequestError& error) {
        // Without allow_not_found the 404 arrives here as ApiRequestError and becomes absent; an
        // empty 2xx answer is absent too.
        if (error.status_code() == 404) return std::nullopt;
        _raise_api_error(error);
    }
    return _map_player_payload(answer);
}

std::vector<HighScoreEntry> get_high_scores(int limit, std::optional<int> stage_id,
                                            const std::string& order_by) {
    // 0 or -5 gives 10, 80 gives 50, 25 stays 25.
    const int held_limit = limit <= 0 ? 10 : std::min(limit, 50);
    // An absent stage becomes monostate and an empty order_by an empty text; _build_url drops
    // both, so the service applies its own defaults.
    Query query{
        {"limit", static_cast<long long>(held_limit)},
        {"stageId", stage_id ? QueryValue(static_cast<long long>(*stage_id)) : QueryValue()},
        {"orderBy", order_by}};
    std::optional<ordered_json> answer;
    try {
        // The ranking and stage requests send no session token.
        answer = _request_json("GET", "/api/highscores", std::nullopt, query);
    } catch (const ApiRequestError& error) {
        _raise_api_error(error);
    }
    return _map_high_score_list(answer);
}

std::vector<StageInfo> get_stages() {
    std::optional<ordered_json> answer;
    try {
        answer = _request_json("GET", "/api/stages");
    } catch (const ApiRequestError& error) {
        _raise_api_error(error);
    }
    return _map_stage_list(answer);
}

}  // namespace zv
