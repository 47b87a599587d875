/*
 * Turns transport-free requests into JSON answers for the game service. handle catches failures,
 * _route picks a handler by method and path, and each handler parses with Validation, checks rate
 * limits and sessions, calls the storage and serializes the records. Refusals become problem+json
 * answers with a Portuguese detail. The four rate limiters and a mutex-guarded cache of recently
 * checked session digests are member state used by every request; the cache lets repeat requests
 * skip the storage's session touch for a short while.
 */
#include "Api.h"

#include "Records.h"
#include "Validation.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace zv::server {

namespace {

// Cap on cached session digests. Once it is reached the whole cache is emptied rather than trimmed
// entry by entry.
constexpr std::size_t MAX_REMEMBERED_SESSIONS = 100000;

// Any status not listed, 500 among them, gets the generic title.
const char* _title_of(int status) {
    switch (status) {
        case 400: return "Dados inválidos";
        case 401: return "Não autorizado";
        case 403: return "Acesso negado";
        case 404: return "Não encontrado";
        case 405: return "Método não permitido";
        case 409: return "Nome já cadastrado";
        case 413: return "Requisição grande demais";
        case 415: return "Tipo de conteúdo não suportado";
        case 429: return "Muitas tentativas";
        case 431: return "Cabeçalhos grandes demais";
        case 503: return "Serviço indisponível";
        default: return "Erro interno";
    }
}

ApiResponse _json(int status, std::string body) {
    ApiResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

ApiResponse _method_not_allowed(const char* allowed) {
    auto response = problem(405, "Este endereço não aceita esse método.");
    response.headers.emplace_back("Allow", allowed);
    return response;
}

ApiResponse _unauthorized(const std::string& detail) {
    auto response = problem(401, detail);
    response.headers.emplace_back("WWW-Authenticate", "Bearer");
    return response;
}

// Parameters after ';' and trailing spaces are dropped and the rest is compared without case. So
// 'Application/JSON; charset=utf-8' is accepted, while a value with a leading space is not.
bool _is_json_media_type(std::string_view content_type) {
    const auto semicolon = content_type.find(';');
    auto media = content_type.substr(0, semicolon);
    while (!media.empty() && media.back() == ' ') media.remove_suffix(1);
    std::string lower(media);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "application/json";
}

std::string _minutes_text(UnixSeconds seconds) {
    // Rounds up to whole minutes: 61 s gives '2 minutos', and anything up to 60 s reads '1
    // minuto'.
    const UnixSeconds minutes = (seconds + 59) / 60;
    return minutes <= 1 ? "1 minuto" : std::to_string(minutes) + " minutos";
}

}  // namespace

ApiResponse problem(int status, const std::string& detail) {
    // ordered_json keeps the keys in insertion order. Dumping with the replace handler substitutes
    // invalid UTF-8 in detail instead of throwing.
    nlohmann::ordered_json body;
    body["type"] = "about:blank";
    body["title"] = _title_of(status);
    body["status"] = status;
    body["detail"] = detail;
    ApiResponse response;
    response.status = status;
    response.content_type = "application/problem+json";
    response.body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return response;
}

// Each limiter gets its own rule and the service clock, so a test clock also moves the rate-limit
// windows.
Api::Api(Storage& storage, const Clock& clock, ApiSettings settings)
    : _storage(storage),
      _clock(clock),
      _settings(settings),
      _hasher(settings.hash_cost),
      _login_failures_by_name(settings.login_failures_per_name, clock),
      _login_failures_by_address(settings.login_failures_per_address, clock),
      _registrations_by_address(settings.registrations_per_address, clock),
      _taken_names_by_name(settings.taken_names_per_name, clock) {}

Lane Api::lane_of(const ApiRequest& request) {
    const std::string_view target = request.target;
    // The query is ignored, and only a POST to login or register goes to the credentials lane.
    // Other methods on those paths stay in the general lane and get 405 from _route.
    const auto path = target.substr(0, target.find('?'));
    if (request.method == "POST" && (path == "/api/auth/login" || path == "/api/auth/register")) return Lane::credentials;
    return Lane::general;
}

ApiResponse Api::handle(const ApiRequest& request) {
    try {
        return _route(request);
    } catch (const StorageError& error) {
        std::fprintf(stderr, "storage failure: %s\n", error.what());
        auto response = problem(503, "O serviço está temporariamente indisponível. Tente novamente em instantes.");
        response.headers.emplace_back("Retry-After", "5");
        return response;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "unexpected failure: %s\n", error.what());
        return problem(500, "Ocorreu um erro inesperado no serviço. Tente novamente mais tarde.");
    }
}

ApiResponse Api::_route(const ApiRequest& request) {
    const std::string_view target = request.target;
    const auto question = target.find('?');
    const auto path = target.substr(0, question);
    const auto query = question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    // Checked before any path, so a POST with another media type gets 415 even on an unknown path
    // or a GET-only one.
    if (post && !_is_json_media_type(request.content_type))
        return problem(415, "Envie os dados em JSON (Content-Type: application/json).");

    if (path == "/healthz") return get ? _healthz() : _method_not_allowed("GET");
    if (path == "/api/stages") return get ? _stages() : _method_not_allowed("GET");
    if (path == "/api/highscores") return get ? _ranking(query) : _method_not_allowed("GET");
    if (path == "/api/auth/register") return post ? _register(request) : _method_not_allowed("POST");
    if (path == "/api/auth/login") return post ? _login(request) : _method_not_allowed("POST");
    if (path == "/api/scores") return post ? _post_score(request) : _method_not_allowed("POST");
    constexpr std::string_view players = "/api/players/";
    // Only one non-empty segment matches: '/api/players/42' routes with '42', while
    // '/api/players/' and '/api/players/42/x' fall through to 404.
    if (path.substr(0, players.size()) == players && path.size() > players.size()) {
        const auto segment = path.substr(players.size());
        if (segment.find('/') == std::string_view::npos)
            return get ? _get_player(request, segment) : _method_not_allowed("GET");
    }
    return problem(404, "Endereço não encontrado.");
}

ApiResponse Api::_healthz() {
    if (!_storage.healthy()) return problem(503, "O banco de dados não está respondendo.");
    return _json(200, R"({"status":"ok"})");
}

ApiResponse Api::_stages() { return _json(200, stages_json(_storage.stages())); }

ApiResponse Api::_ranking(std::string_view query) {
    const auto parsed = parse_ranking_query(query);
    if (const auto* refusal = std::get_if<Refusal>(&parsed)) return problem(400, refusal->detail);
    const auto& ranking = std::get<RankingQuery>(parsed);
    return _json(200, ranking_json(_storage.ranking(ranking.order, ranking.stage_id, ranking.limit)));
}

ApiResponse Api::_register(const ApiRequest& request) {
    const std::string address_key = request.client_address;
    // The per-address registration count is taken before the body is parsed, so malformed attempts
    // also use up the allowance.
    if (auto throttled = _throttled({{&_registrations_by_address, address_key}})) return *throttled;
    _count(_registrations_by_address, address_key);
    const auto parsed = parse_registration(request.body);
    if (const auto* refusal = std::get_if<Refusal>(&parsed)) return problem(400, refusal->detail);
    const auto& registration = std::get<Registration>(parsed);
    // A name key that keeps being found taken is throttled per name; only the taken lambda adds to
    // that count.
    if (auto throttled = _throttled({{&_taken_names_by_name, registration.name_key}})) return *throttled;

    const auto taken = [&] {
        _count(_taken_names_by_name, registration.name_key);
        return problem(409, "Este nome de jogador já está em uso. Escolha outro nome ou confira a senha.");
    };
    // A taken name is refused before the costly hash is made.
    if (_storage.find_credentials(registration.name_key)) return taken();
    NewPlayer player{registration.player_name, registration.name_key, registration.email,
                     _hasher.hash(registration.password)};
    std::string token;
    const auto grant = _new_session(token);
    // An empty result from create_player is also answered as a taken name. The storage keeps only
    // the token's digest, and the plain token goes out once, in the 201 body.
    const auto created = _storage.create_player(player, grant, _clock.now());
    if (!created) return taken();
    auto response = _json(201, player_json(*created, token));
    return response;
}

ApiResponse Api::_login(const ApiRequest& request) {
    const auto parsed = parse_login(request.body);
    if (const auto* refusal = std::get_if<Refusal>(&parsed)) return problem(400, refusal->detail);
    const auto& login = std::get<Login>(parsed);
    const std::string& address_key = request.client_address;
    // Checked after parsing because the name key is needed. A block on either the name or the
    // address refuses the request.
    if (auto throttled = _throttled({{&_login_failures_by_name, login.name_key}, {&_login_failures_by_address, address_key}}))
        return *throttled;

    // An empty name key skips the lookup but still runs verify_unknown, so unknown names and wrong
    // passwords both cost one hash check before the same 401.
    const auto credentials = login.name_key.empty() ? std::nullopt : _storage.find_credentials(login.name_key);
    const bool accepted = credentials ? _hasher.verify(login.password, credentials->password_hash)
                                      : _hasher.verify_unknown(login.password);
    const auto player = accepted ? _storage.find_player(credentials->player_id) : std::nullopt;
    // A correct password whose player cannot then be loaded also counts as a failure.
    if (!player) {
        _count(_login_failures_by_name, login.name_key);
        _count(_login_failures_by_address, address_key);
        return _unauthorized("Nome de jogador ou senha incorretos.");
    }
    // Success clears only the name's failure count; the address count is left as it is.
    _login_failures_by_name.clear(login.name_key);
    std::string token;
    _storage.add_session(player->player_id, _new_session(token), _clock.now());
    return _json(200, player_json(*player, token));
}

ApiResponse Api::_get_player(const ApiRequest& request, std::string_view id_segment) {
    // Authentication comes first, so a caller without a valid session gets 401 before any lookup.
    // After that, an undecodable or unknown id gives 404, and another existing player's id gives
    // 403.
    const auto caller = _authenticate(request);
    if (const auto* refused = std::get_if<ApiResponse>(&caller)) return *refused;
    const auto decoded = decode_query_component(id_segment);
    const auto player_id = decoded ? parse_player_id(*decoded) : std::nullopt;
    const auto player = player_id ? _storage.find_player(*player_id) : std::nullopt;
    if (!player) return problem(404, "Jogador não encontrado.");
    if (player->player_id != std::get<std::int64_t>(caller))
        return problem(403, "Esta sessão pertence a outro jogador.");
    return _json(200, player_json(*player));
}

ApiResponse Api::_post_score(const ApiRequest& request) {
    const auto caller = _authenticate(request);
    if (const auto* refused = std::get_if<ApiResponse>(&caller)) return *refused;
    const auto parsed = parse_result(request.body);
    if (const auto* refusal = std::get_if<Refusal>(&parsed)) return problem(400, refusal->detail);
    const auto& result = std::get<ResultInput>(parsed);
    // A mismatched player id is handled the same way as in _get_player: 404 when no such player
    // exists, 403 otherwise.
    if (result.player_id != std::get<std::int64_t>(caller)) {
        if (!_storage.find_player(result.player_id)) return problem(404, "Jogador não encontrado.");
        return problem(403, "Esta sessão pertence a outro jogador.");
    }
    // MAX_STAGE is passed as the highest stage. An outcome that is neither stored nor stage-locked
    // is answered as a missing player.
    const auto outcome = _storage.record_result(result, _clock.now(), MAX_STAGE);
    if (const auto* stored = std::get_if<ResultStored>(&outcome)) return _json(200, player_json(stored->player));
    if (const auto* locked = std::get_if<ResultStageLocked>(&outcome))
        return problem(400, "A fase " + std::to_string(result.stage_id) + " ainda não foi liberada: a fase atual do jogador é a " +
                                std::to_string(locked->current_stage) + ".");
    return problem(404, "Jogador não encontrado.");
}

std::variant<std::int64_t, ApiResponse> Api::_authenticate(const ApiRequest& request) {
    // A missing header asks the player to log in, while a malformed or unknown token is reported
    // as an invalid or expired session.
    if (request.authorization.empty()) return _unauthorized("Faça login para continuar.");
    const auto token = bearer_token(request.authorization);
    if (!token) return _unauthorized("Sua sessão é inválida ou expirou. Faça login novamente.");
    // The cache and the storage are keyed by the SHA-256 digest, never by the token itself.
    const auto digest = token_digest(*token);
    const UnixSeconds now = _clock.now();
    {
        std::lock_guard lock(_sessions_mutex);
        const auto it = _recent_sessions.find(digest);
        // A cache hit must be recent. With the 60 s default and a check at 1,000, a request at
        // 1,059 is served from the cache and one at 1,060 goes to storage. A clock moved back
        // before checked_at also forces a new check.
        if (it != _recent_sessions.end() && now >= it->second.checked_at &&
            now - it->second.checked_at < _settings.session_recheck_seconds)
            return it->second.player_id;
    }
    // The mutex is not held during the storage call, so other requests do not wait on it. A
    // successful touch pushes the session's expiry to now plus the session lifetime.
    const auto player_id = _storage.touch_session(digest, now, now + _settings.session_lifetime_seconds);
    std::lock_guard lock(_sessions_mutex);
    if (!player_id) {
        // A failed touch also drops any cached entry for the digest, so a later request cannot be
        // served from it.
        _recent_sessions.erase(digest);
        return _unauthorized("Sua sessão é inválida ou expirou. Faça login novamente.");
    }
    if (_recent_sessions.size() >= MAX_REMEMBERED_SESSIONS) _recent_sessions.clear();
    _recent_sessions[digest] = CheckedSession{*player_id, now};
    return *player_id;
}

SessionGrant Api::_new_session(std::string& token) const {
    // The plain token leaves through the out parameter for the response. The grant carries only
    // its digest and an expiry one session lifetime from now.
    token = new_session_token();
    return SessionGrant{token_digest(token), _clock.now() + _settings.session_lifetime_seconds};
}

std::optional<ApiResponse> Api::_throttled(
    std::initializer_list<std::pair<const RateLimiter*, std::string>> keys) const {
    if (!_settings.rate_limits_enabled) return std::nullopt;
    UnixSeconds wait = 0;
    // The longest wait among the keys wins. If the name asks 120 s and the address 300 s, the
    // answer is 429 with Retry-After 300 and '5 minutos'.
    for (const auto& [limiter, key] : keys)
        if (const auto retry = limiter->retry_after(key)) wait = std::max(wait, *retry);
    if (wait == 0) return std::nullopt;
    auto response = problem(429, "Muitas tentativas seguidas. Tente novamente em " + _minutes_text(wait) + ".");
    response.headers.emplace_back("Retry-After", std::to_string(wait));
    return response;
}

void Api::_count(RateLimiter& limiter, const std::string& key) {
    // Nothing is recorded while limits are off, matching _throttled, which then never refuses.
    if (_settings.rate_limits_enabled) limiter.record(key);
}

}  // namespace zv::server
