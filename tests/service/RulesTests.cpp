// The plain functions under the handlers: names, tokens, queries, dates, options and limits.
#include "Credentials.h"
#include "RateLimiter.h"
#include "Records.h"
#include "ServerOptions.h"
#include "Text.h"
#include "Validation.h"

#include <gtest/gtest.h>

#include <map>

namespace zv::server {
namespace {

TEST(PlayerNameTest, TrimsAndFoldsCaseAcrossPortugueseLetters) {
    // The display form keeps case and inner spacing but loses the outer blanks; the key lowercases
    // accented capitals too.
    const auto name = std::get<PlayerName>(check_player_name("  ÁLVARO Çé  "));
    EXPECT_EQ(name.display, "ÁLVARO Çé");
    EXPECT_EQ(name.key, "álvaro çé");
    EXPECT_EQ(std::get<PlayerName>(check_player_name("JOÃO")).key, std::get<PlayerName>(check_player_name("joão")).key);
    // Folding changes case only; accents stay, so the unaccented spelling is a different key.
    EXPECT_NE(std::get<PlayerName>(check_player_name("Joao")).key, std::get<PlayerName>(check_player_name("João")).key);
}

TEST(Utf8Test, RefusesOverlongsSurrogatesAndTruncatedSequences) {
    for (const std::string bad : {"\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "\xf4\x90\x80\x80", "\x80"})
        EXPECT_FALSE(decode_utf8(bad).has_value()) << bad;
    // Four code points, from sequences of one, two, three and four bytes.
    EXPECT_EQ(decode_utf8("aç€😀")->size(), 4u);
}

TEST(BearerTokenTest, AcceptsOnlyOurTokenShape) {
    const auto token = new_session_token();
    EXPECT_EQ(token.size(), 43u);
    EXPECT_EQ(bearer_token("Bearer " + token), token);
    // The scheme is matched without regard to case, and extra blanks between and after are
    // tolerated.
    EXPECT_EQ(bearer_token("bearer  " + token + " "), token);
    // A wrong scheme, one character too many, a changed last character and a missing scheme are
    // all refused.
    EXPECT_FALSE(bearer_token("Basic " + token));
    EXPECT_FALSE(bearer_token("Bearer " + token + "A"));
    EXPECT_FALSE(bearer_token("Bearer " + token.substr(0, 42) + "="));
    EXPECT_FALSE(bearer_token(token));
    EXPECT_NE(new_session_token(), token);
    EXPECT_EQ(token_digest(token).size(), 32u);
}

TEST(PasswordHasherTest, UsesArgon2idAtTheMinimumCostAndChecksExactly) {
    const PasswordHasher hasher;
    const auto encoded = hasher.hash("senha-forte");
    // The encoded hash starts with the algorithm, version and cost parameters, so a stored hash
    // carries the cost it was made with.
    EXPECT_EQ(encoded.rfind("$argon2id$v=19$m=19456,t=2,", 0), 0u) << encoded;
    EXPECT_TRUE(hasher.verify("senha-forte", encoded));
    // A trailing space is enough to fail, so the password is not trimmed before the check.
    EXPECT_FALSE(hasher.verify("senha-forte ", encoded));
    // verify_unknown takes no stored hash and gives false here.
    EXPECT_FALSE(hasher.verify_unknown("senha-forte"));
}

TEST(RankingQueryTest, DefaultsAndDecoding) {
    const auto defaults = std::get<RankingQuery>(parse_ranking_query(""));
    EXPECT_EQ(defaults.limit, 10);
    EXPECT_EQ(defaults.order, RankingOrder::score);
    EXPECT_FALSE(defaults.stage_id);
    // The stage id arrives percent-encoded and decodes to 3; the unknown "other" key is ignored
    // rather than refused.
    const auto full = std::get<RankingQuery>(parse_ranking_query("limit=50&stageId=%33&orderBy=accuracy&other=1"));
    EXPECT_EQ(full.limit, 50);
    EXPECT_EQ(full.stage_id, 3);
    EXPECT_EQ(full.order, RankingOrder::accuracy);
    EXPECT_EQ(decode_query_component("a+b%2Fc"), "a b/c");
    // A truncated escape gives no value instead of a partial string.
    EXPECT_FALSE(decode_query_component("%4"));
}

TEST(CreatedAtTest, IsDayMonthYearHourMinuteInTheGivenZone) {
    // Written with the zone set by the caller; here the process zone is whatever the test runs
    // in, so only the shape is checked.
    const auto text = format_created_at(1765800000);
    // The layout is dd/mm/yyyy hh:mm: slashes at 2 and 5, the four-digit year at 6 to 9, the colon
    // at 13.
    ASSERT_EQ(text.size(), 16u) << text;
    EXPECT_EQ(text[2], '/');
    EXPECT_EQ(text[5], '/');
    EXPECT_EQ(text.substr(6, 4), "2025");
    EXPECT_EQ(text[13], ':');
}

TEST(ServerOptionsTest, FlagsWinOverTheEnvironment) {
    const std::map<std::string, std::string> variables = {{"ZV_SERVER_LISTEN", "0.0.0.0:9000"},
                                                          {"ZV_SERVER_DATABASE", "postgresql://db/zv"},
                                                          {"ZV_SERVER_DISABLE_RATE_LIMITS", "1"}};
    // The environment is read through this function, so the test needs no real variables.
    const EnvironmentReader environment = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional(it->second);
    };
    // The third argument is the database used when neither a flag nor a variable names one.
    const auto from_environment = parse_server_options({}, environment, "sqlite:x.db");
    EXPECT_EQ(from_environment.http.host, "0.0.0.0");
    EXPECT_EQ(from_environment.http.port, 9000);
    EXPECT_EQ(from_environment.database_url, "postgresql://db/zv");
    EXPECT_FALSE(from_environment.api.rate_limits_enabled);

    // The bracketed IPv6 host loses its brackets, and both the "--flag value" and "--flag=value"
    // forms are read.
    const auto flags = parse_server_options({"--listen", "[::1]:0", "--database=sqlite:/tmp/a.db", "--tls-cert", "c.pem", "--tls-key", "k.pem"},
                                            environment, "sqlite:x.db");
    EXPECT_EQ(flags.http.host, "::1");
    EXPECT_EQ(flags.http.port, 0);
    EXPECT_EQ(flags.database_url, "sqlite:/tmp/a.db");
    EXPECT_EQ(flags.http.tls_certificate_file, "c.pem");
    EXPECT_EQ(flags.http.tls_key_file, "k.pem");

    const EnvironmentReader empty = [](const std::string&) { return std::nullopt; };
    EXPECT_EQ(parse_server_options({}, empty, "sqlite:x.db").database_url, "sqlite:x.db");
    EXPECT_TRUE(parse_server_options({"--help"}, empty, "").show_help);
    // A listen value without a port, a port above 65535, an unknown flag and a flag missing its
    // value must each throw.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--listen", "nohost"}, {"--listen", "h:70000"}, {"--bogus"}, {"--database"}})
        EXPECT_THROW(parse_server_options(bad, empty, ""), std::invalid_argument) << bad[0];
}

TEST(RateLimiterTest, CountsPerKeyWithinAWindow) {
    ManualClock clock(1000);
    // With two allowed per 60 seconds, the second record fills key "a": the wait is 60 at once, 15
    // after 45 seconds and gone after 60, while "b" is never held back.
    RateLimiter limiter({2, 60}, clock);
    limiter.record("a");
    EXPECT_FALSE(limiter.retry_after("a"));
    limiter.record("a");
    EXPECT_EQ(limiter.retry_after("a"), 60);
    EXPECT_FALSE(limiter.retry_after("b"));
    clock.advance(45);
    EXPECT_EQ(limiter.retry_after("a"), 15);
    clock.advance(15);
    EXPECT_FALSE(limiter.retry_after("a"));
    limiter.record("a");
    limiter.record("a");
    // clear drops the key's count at once, even while it is full.
    limiter.clear("a");
    EXPECT_FALSE(limiter.retry_after("a"));
}

}  // namespace
}  // namespace zv::server
