/*
 * Turns raw request bodies and query strings into checked values, or into a Refusal that carries a
 * Portuguese sentence for the player. Each body reader parses JSON without exceptions and pulls
 * members through small typed helpers that answer absent on a wrong type. It then applies the text
 * rules from Text.h and the limits from Validation.h. Readers stop at the first failed rule, so
 * the order of checks decides which message is returned. Result bodies end in
 * check_result_plausible, which ties score, accuracy, speed and the target flag to the hit count.
 * Ranking queries are split into pairs and percent-decoded here too.
 */
#include "Validation.h"

#include "Text.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace zv::server {

namespace {

using nlohmann::json;

const char* const BODY_NOT_OBJECT = "O corpo da requisição deve ser um objeto JSON válido.";

std::optional<json> _parse_object(std::string_view body) {
    // The trailing false makes invalid JSON yield a discarded value instead of throwing. Arrays,
    // strings and bare numbers are refused as well, since every reader expects named members.
    json parsed = json::parse(body.begin(), body.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

// A text member; absent when missing or not a text.
std::optional<std::string> _text_member(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A whole, non-negative number up to `maximum`; JSON reals with no fraction count as whole.
std::optional<std::int64_t> _count_member(const json& object, const char* key, std::int64_t maximum) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    // In nlohmann's JSON, non-negative integers read from text land in this branch. The maximum is
    // widened to unsigned so the comparison mixes no signs.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(maximum)) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        if (value < 0 || value > maximum) return std::nullopt;
        return value;
    }
    // A real such as 3.0 yields 3, while 3.5, -1.0 or infinity yield absent.
    if (it->is_number_float()) {
        const double value = it->get<double>();
        if (!std::isfinite(value) || value < 0 || value > static_cast<double>(maximum) ||
            std::trunc(value) != value)
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

// Any JSON number, integer or real, is read as a double; only non-finite values are turned away.
std::optional<double> _real_member(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

bool _is_email_character(char32_t c) { return c > 0x20 && !is_control_character(c) && c != U'@'; }

// Labels are counted in code points and capped at 63, the whole domain at 253. ASCII other than
// letters, digits and hyphen is refused, while non-ASCII characters pass unless they are control
// characters. For example, "exemplo.com" passes, but "a..b" (empty label), "com." (trailing dot)
// and "localhost" (no dot) fail.
bool _is_plausible_domain(const std::vector<char32_t>& domain) {
    if (domain.empty() || domain.size() > 253) return false;
    bool has_dot = false;
    std::size_t label_length = 0;
    for (char32_t c : domain) {
        if (c == U'.') {
            if (label_length == 0) return false;
            has_dot = true;
            label_length = 0;
            continue;
        }
        const bool ascii_ok = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'-';
        if (!ascii_ok && c < 0x80) return false;
        if (is_control_character(c)) return false;
        if (++label_length > 63) return false;
    }
    return has_dot && label_length > 0;
}

Checked<std::string> _check_email(const json& body) {
    const auto it = body.find("email");
    // A missing or null e-mail becomes the empty string, which stands for none given. So does one
    // made only of spaces, once trimmed.
    if (it == body.end() || it->is_null()) return std::string{};
    if (!it->is_string()) return Refusal{"O e-mail deve ser um texto."};
    const auto decoded = decode_utf8(it->get_ref<const std::string&>());
    if (!decoded) return Refusal{"O e-mail contém caracteres inválidos."};
    const auto trimmed = trim_spaces(*decoded);
    if (trimmed.empty()) return std::string{};
    // The length is counted in code points of the trimmed text, not in bytes.
    if (trimmed.size() > MAX_EMAIL_LENGTH) return Refusal{"O e-mail deve ter no máximo 254 caracteres."};
    // `at` starts at the size as a not-found marker, and a second @ refuses at once.
    std::size_t at = trimmed.size();
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        if (trimmed[i] != U'@') continue;
        if (at != trimmed.size()) return Refusal{"Informe um e-mail válido, como nome@exemplo.com."};
        at = i;
    }
    // The part before the @ must be 1 to 64 code points long.
    if (at == trimmed.size() || at == 0 || at > 64) return Refusal{"Informe um e-mail válido, como nome@exemplo.com."};
    for (std::size_t i = 0; i < at; ++i)
        if (!_is_email_character(trimmed[i])) return Refusal{"Informe um e-mail válido, como nome@exemplo.com."};
    const std::vector<char32_t> domain(trimmed.begin() + static_cast<std::ptrdiff_t>(at) + 1, trimmed.end());
    if (!_is_plausible_domain(domain)) return Refusal{"Informe um e-mail válido, como nome@exemplo.com."};
    return encode_utf8(trimmed);
}

// Lengths are in code points, so eight accented letters pass even though they take more bytes. The
// password itself is kept as sent, untrimmed.
std::optional<Refusal> _check_password(const std::string& password) {
    const auto decoded = decode_utf8(password);
    if (!decoded) return Refusal{"A senha contém caracteres inválidos."};
    if (decoded->size() < MIN_PASSWORD_LENGTH) return Refusal{"A senha deve ter pelo menos 8 caracteres."};
    if (decoded->size() > MAX_PASSWORD_LENGTH) return Refusal{"A senha deve ter no máximo 128 caracteres."};
    return std::nullopt;
}

// At most 9 characters keeps any value inside int, so from_chars cannot overflow. A leading minus
// parses and is left to the caller's range check, and trailing characters such as "5x" are
// refused.
std::optional<int> _parse_small_int(std::string_view text) {
    int value = 0;
    if (text.empty() || text.size() > 9) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

int stage_target_letters(int stage_id) { return stage_id <= 3 ? 100 : 150; }

std::optional<std::int64_t> parse_player_id(std::string_view text) {
    // Eighteen digits always fit in int64, so the unchecked from_chars below cannot overflow. "0"
    // or "000" give 0 and are refused.
    if (text.empty() || text.size() > 18) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value <= 0) return std::nullopt;
    return value;
}

Checked<PlayerName> check_player_name(std::string_view raw) {
    const auto decoded = decode_utf8(raw);
    if (!decoded) return Refusal{"O nome contém caracteres inválidos."};
    const auto trimmed = trim_spaces(*decoded);
    // The empty check runs after trimming, so a name made only of spaces counts as missing.
    if (trimmed.empty()) return Refusal{"Informe o nome do jogador."};
    if (trimmed.size() > MAX_NAME_LENGTH) return Refusal{"O nome deve ter no máximo 24 caracteres."};
    for (char32_t c : trimmed)
        if (is_control_character(c)) return Refusal{"O nome não pode conter caracteres de controle."};
    // The display form keeps the trimmed spelling; the key is the fold used to compare names
    // regardless of case.
    return PlayerName{encode_utf8(trimmed), fold_case(trimmed)};
}

// The name rule runs before the password rule and the e-mail rule last, which fixes the message a
// body with several faults receives.
Checked<Registration> parse_registration(std::string_view body) {
    const auto object = _parse_object(body);
    if (!object) return Refusal{BODY_NOT_OBJECT};
    const auto name = _text_member(*object, "playerName");
    if (!name) return Refusal{"Informe o nome do jogador."};
    const auto password = _text_member(*object, "password");
    if (!password) return Refusal{"Informe a senha."};
    auto checked_name = check_player_name(*name);
    if (auto* refusal = std::get_if<Refusal>(&checked_name)) return *refusal;
    if (auto refusal = _check_password(*password)) return *refusal;
    auto email = _check_email(*object);
    if (auto* refusal = std::get_if<Refusal>(&email)) return *refusal;
    auto& player_name = std::get<PlayerName>(checked_name);
    return Registration{std::move(player_name.display), std::move(player_name.key), *password,
                        std::move(std::get<std::string>(email))};
}

Checked<Login> parse_login(std::string_view body) {
    const auto object = _parse_object(body);
    if (!object) return Refusal{BODY_NOT_OBJECT};
    const auto name = _text_member(*object, "playerName");
    if (!name) return Refusal{"Informe o nome do jogador."};
    const auto password = _text_member(*object, "password");
    if (!password) return Refusal{"Informe a senha."};
    // A name that could never have been registered is looked up all the same: it is simply
    // unknown, and an unknown name answers exactly like a wrong password.
    const auto checked_name = check_player_name(*name);
    const auto* valid = std::get_if<PlayerName>(&checked_name);
    // valid is null for a refused name, so the Login then carries an empty key.
    return Login{valid ? valid->key : std::string{}, *password};
}

Checked<ResultInput> parse_result(std::string_view body) {
    const auto object = _parse_object(body);
    if (!object) return Refusal{BODY_NOT_OBJECT};
    ResultInput result;
    const auto id_member = object->find("playerId");
    std::optional<std::int64_t> player_id;
    // playerId may come as a decimal string or as a positive JSON integer; reals and other types
    // leave it absent.
    if (id_member != object->end() && id_member->is_string()) player_id = parse_player_id(id_member->get_ref<const std::string&>());
    if (id_member != object->end() && id_member->is_number_integer() && id_member->get<std::int64_t>() > 0)
        player_id = id_member->get<std::int64_t>();
    if (!player_id) return Refusal{"O campo playerId deve identificar um jogador."};
    result.player_id = *player_id;

    const auto stage = _count_member(*object, "stageId", MAX_STAGE);
    // _count_member already caps the stage at 7; zero is refused here.
    if (!stage || *stage < 1) return Refusal{"O campo stageId deve ser uma fase de 1 a 7."};
    result.stage_id = static_cast<int>(*stage);
    struct CountField {
        const char* key;
        std::int64_t* target;
    };
    // The three counts share one rule and one cap and are read in this order, so the refusal names
    // the first bad field.
    for (const CountField field : {CountField{"scoreValue", &result.score_value},
                                   CountField{"correctHits", &result.correct_hits},
                                   CountField{"errorCount", &result.error_count}}) {
        const auto value = _count_member(*object, field.key, MAX_ERROR_COUNT);
        if (!value) return Refusal{std::string("O campo ") + field.key + " deve ser um número inteiro não negativo."};
        *field.target = *value;
    }
    const auto accuracy = _real_member(*object, "accuracy");
    if (!accuracy) return Refusal{"O campo accuracy deve ser um número."};
    result.accuracy = *accuracy;
    const auto lpm = _real_member(*object, "lettersPerMinute");
    if (!lpm) return Refusal{"O campo lettersPerMinute deve ser um número."};
    result.letters_per_minute = *lpm;
    const auto target = object->find("targetAchieved");
    if (target == object->end() || !target->is_boolean()) return Refusal{"O campo targetAchieved deve ser verdadeiro ou falso."};
    result.target_achieved = target->get<bool>();
    // Types are read first, so plausibility runs only on a fully filled result.
    if (auto refusal = check_result_plausible(result)) return *refusal;
    return result;
}

std::optional<Refusal> check_result_plausible(const ResultInput& result) {
    const std::int64_t hits = result.correct_hits;
    const std::int64_t judged = hits + result.error_count;
    if (hits > MAX_CORRECT_HITS) return Refusal{"O número de acertos passa do possível em uma fase de 120 segundos."};
    if (result.score_value != 10 * hits) return Refusal{"A pontuação deve ser 10 vezes o número de acertos."};
    // With no hits and no errors the expected accuracy is 0. Example: 120 hits and 30 errors give
    // 120 / 150 * 100 = 80, so an accuracy of 80.004 passes and 80.02 is refused.
    const double expected_accuracy = judged == 0 ? 0.0 : static_cast<double>(hits) / static_cast<double>(judged) * 100.0;
    // A hair of slack keeps a correctly rounded value from failing on binary representation.
    if (std::fabs(result.accuracy - expected_accuracy) > ACCURACY_TOLERANCE + 1e-9)
        return Refusal{"A precisão não corresponde aos acertos e erros informados."};
    const double lpm = result.letters_per_minute;
    if (lpm < 0 || lpm > MAX_LETTERS_PER_MINUTE)
        return Refusal{"As letras por minuto devem estar entre 0 e 1500."};
    // No hits means no speed. This also guarantees lpm is nonzero in the division below.
    if (hits == 0 && lpm != 0.0) return Refusal{"As letras por minuto devem ser 0 quando não há acertos."};
    // hits * 60 / lpm is the phase length the speed implies. At 120 hits, 60 per minute implies
    // 120 s and passes, while 50 per minute implies 144 s and is refused.
    if (hits > 0 && (lpm == 0.0 || static_cast<double>(hits) * 60.0 / lpm > MAX_IMPLIED_PHASE_SECONDS + 1e-9))
        return Refusal{"As letras por minuto não correspondem aos acertos de uma fase de 120 segundos."};
    // The flag must match the hit count exactly: on stage 4, 150 hits require true and 149 require
    // false.
    if (result.target_achieved != (hits >= stage_target_letters(result.stage_id)))
        return Refusal{"O indicador de meta atingida não corresponde aos acertos da fase."};
    return std::nullopt;
}

std::optional<std::string> decode_query_component(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // An escape needs two characters after the %, so a "%4" at the end is refused.
            if (i + 2 >= text.size()) return std::nullopt;
            unsigned value = 0;
            // Exactly two hex digits are read: "%41" gives byte 0x41, then i skips both digits.
            // The decoded bytes are not checked as UTF-8 here.
            const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
            if (error != std::errc{} || end != text.data() + i + 3) return std::nullopt;
            out.push_back(static_cast<char>(value));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Pairs are split on & and then on the first =. Empty pairs are skipped, unknown keys are ignored,
// and a repeated key overwrites the earlier value. Example: "limit=5&stageId=&orderBy=lpm" yields
// limit 5, no stage filter and order by lpm.
Checked<RankingQuery> parse_ranking_query(std::string_view query) {
    RankingQuery parsed;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        const auto key = decode_query_component(pair.substr(0, eq));
        // A key without = gets an empty value. For stageId that clears the filter, for orderBy it
        // means score, and for limit it is refused.
        const auto value = decode_query_component(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
        if (!key || !value) return Refusal{"A consulta do ranking está malformada."};
        if (*key == "limit") {
            const auto limit = _parse_small_int(*value);
            if (!limit || *limit < 1 || *limit > MAX_RANKING_LIMIT) return Refusal{"O limite do ranking deve ser um número de 1 a 50."};
            parsed.limit = *limit;
        } else if (*key == "stageId") {
            if (value->empty()) {
                parsed.stage_id.reset();
                continue;
            }
            const auto stage = _parse_small_int(*value);
            if (!stage || *stage < 1 || *stage > MAX_STAGE) return Refusal{"A fase do ranking deve ser um número de 1 a 7."};
            parsed.stage_id = *stage;
        } else if (*key == "orderBy") {
            if (value->empty() || *value == "score") parsed.order = RankingOrder::score;
            else if (*value == "lpm") parsed.order = RankingOrder::lpm;
            else if (*value == "accuracy") parsed.order = RankingOrder::accuracy;
            else return Refusal{"A ordem do ranking deve ser score, lpm ou accuracy."};
        }
    }
    return parsed;
}

}  // namespace zv::server
