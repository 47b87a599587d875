/*
 * Tests load_current_player_at_startup against ScriptedHttpServer. Each test starts with a stored
 * profile (p-1, Ana, stage 2, 900 points) and the session token "tok-ana", and the service is
 * asked for /api/players/p-1. Only a well-formed record that can be saved replaces the local one.
 * A refused session (401 or 403) signs nobody in but keeps the file, and every other failure keeps
 * the stored player. A last test checks how stage_to_play holds a stage within 1 to 7.
 */
#include <gtest/gtest.h>

#include "ClientTestEnvironment.h"
#include "Database.h"
#include "GamePlayer.h"
#include "LocalProfile.h"
#include "ScriptedHttpServer.h"

namespace zv {
namespace {

using testing_support::ClientTest;
using testing_support::ScriptedAnswer;
using testing_support::ScriptedHttpServer;

// Tests compare the profile file with this text byte for byte, so any rewrite of the file fails
// them, even one with the same values.
constexpr const char* STORED_PROFILE =
    "{\n  \"player_id\": \"p-1\",\n  \"player_name\": \"Ana\",\n  \"email\": \"a@x.br\",\n"
    "  \"notify_high_score\": false,\n  \"current_stage\": 2,\n  \"highest_score\": 900\n}";

class CurrentPlayer : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // The server member is built before SetUp runs, so its address is already known here.
        environment.set("ZV_API_BASE_URL", server.base_url());
        write_file(profile_file(), STORED_PROFILE);
        // The client sends this token as "Bearer tok-ana", as checked below.
        save_session_token("tok-ana");
    }

    std::filesystem::path profile_file() const { return profile_folder / "player_profile.json"; }

    // Starts up with the service answering `answer`, and checks who is signed in.
    std::optional<PlayerProfile> start_up_with(const ScriptedAnswer& answer) {
        // answer_always replaces the whole script, so each call in a loop starts fresh.
        server.answer_always(answer);
        return load_current_player_at_startup();
    }

    ScriptedHttpServer server;
};

TEST_F(CurrentPlayer, WithoutAProfileNobodyIsSignedInAndTheServiceIsNotAsked) {
    // With no stored profile, startup returns nobody without making any request.
    std::filesystem::remove(profile_file());
    EXPECT_FALSE(load_current_player_at_startup().has_value());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CurrentPlayer, ANewerRecordFromTheServiceIsUsedAndWritten) {
    // The service uses camelCase keys, while the local file uses snake_case ones.
    const auto player = start_up_with(
        {200, "application/json",
         R"({"playerId": "p-1", "playerName": "Ana", "email": "a@x.br", "notifyHighScore": true, )"
         R"("currentStage": 4, "highestScore": 1500})"});
    ASSERT_TRUE(player);
    EXPECT_EQ(player->current_stage, 4);
    EXPECT_EQ(player->highest_score, 1500);
    // The newer record is written back to the local profile file.
    EXPECT_EQ(load_local_profile(), player);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.target, "/api/players/p-1");
    EXPECT_EQ(request.header("Authorization"), "Bearer tok-ana");
}

TEST_F(CurrentPlayer, TheLocalRecordStaysWhenTheServiceCannotRefreshIt) {
    // Covers a 404, an empty 200, a 500, a 503 with no body, a 429, malformed JSON, a currentStage
    // of the wrong type, and a connection closed without an answer.
    const std::vector<std::pair<std::string, ScriptedAnswer>> cases = {
        {"unknown player", {404, "application/problem+json", R"({"detail": "Nao encontrado"})"}},
        {"empty answer", {200, "application/json", ""}},
        {"server failure", {500, "application/problem+json", R"({"detail": "Erro"})"}},
        {"unavailable", {503, "", ""}},
        {"other error", {429, "application/problem+json", R"({"detail": "Aguarde"})"}},
        {"malformed answer", {200, "application/json", "{oops"}},
        {"unmappable record",
         {200, "application/json", R"({"playerId": "p-1", "currentStage": "x"})"}},
        {"connection cut", {200, "", "", ScriptedAnswer::Behaviour::close_without_answer}},
    };
    for (const auto& [name, answer] : cases) {
        const auto player = start_up_with(answer);
        ASSERT_TRUE(player) << name;
        EXPECT_EQ(player->player_name, "Ana") << name;
        EXPECT_EQ(player->current_stage, 2) << name;
        EXPECT_EQ(player->highest_score, 900) << name;
        EXPECT_EQ(read_file(profile_file()), STORED_PROFILE) << name;
    }
}

TEST_F(CurrentPlayer, AnUnreachableServiceLeavesTheStoredPlayerSignedIn) {
    // Nothing listens on this port, so the connection is refused.
    environment.set("ZV_API_BASE_URL",
                    "http://127.0.0.1:" + std::to_string(testing_support::unused_loopback_port()));
    const auto player = load_current_player_at_startup();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->player_id, "p-1");
    EXPECT_EQ(player->current_stage, 2);
    EXPECT_EQ(read_file(profile_file()), STORED_PROFILE);
}

TEST_F(CurrentPlayer, ARefusedSessionSignsNobodyInForThisRunAndKeepsTheFile) {
    for (const int status : {401, 403}) {
        const auto player =
            start_up_with({status, "application/problem+json", R"({"detail": "Sessao"})"});
        EXPECT_FALSE(player.has_value()) << status;
        EXPECT_EQ(read_file(profile_file()), STORED_PROFILE) << status;
    }
}

TEST_F(CurrentPlayer, ARecordThatCannotBeSavedIsDroppedForTheLocalOne) {
    server.answer_always({200, "application/json", R"({"playerId": "p-1", "currentStage": 5})"});
    std::optional<PlayerProfile> player;
    {
        // With a 16-byte limit, writing the refreshed profile fails. The record from the service
        // is dropped, and the stored stage 2 stays.
        const testing_support::FileSizeLimit limit(16);
        player = load_current_player_at_startup();
    }
    ASSERT_TRUE(player);
    EXPECT_EQ(player->current_stage, 2);
    EXPECT_EQ(read_file(profile_file()), STORED_PROFILE);
}

TEST_F(CurrentPlayer, AProfileThatCannotBeReadSignsNobodyInAndSaysWhyOnce) {
    // Valid JSON, but an array where the profile needs an object.
    const std::string content = "[\"not an object\"]";
    write_file(profile_file(), content);
    ::testing::internal::CaptureStderr();
    const auto player = load_current_player_at_startup();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(player.has_value());
    // The reason is reported on exactly one stderr line. That line names the file and does not
    // contain the token.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("player_profile.json"), std::string::npos) << said;
    EXPECT_EQ(said.find("tok-ana"), std::string::npos);
    EXPECT_EQ(read_file(profile_file()), content);
    // An unreadable profile means no request is made.
    EXPECT_TRUE(server.requests().empty());
}

TEST(StageToPlay, HoldsTheStageWithinOneAndSeven) {
    EXPECT_EQ(stage_to_play(std::nullopt), 1);
    // Stages at or below 0 become 1, and stages above 7 become 7, up to INT_MAX.
    const std::vector<std::pair<int, int>> cases = {{0, 1}, {-2, 1}, {1, 1}, {3, 3},
                                                    {7, 7}, {8, 7},  {9, 7}, {2147483647, 7}};
    for (const auto& [current_stage, stage] : cases) {
        PlayerProfile player;
        player.current_stage = current_stage;
        EXPECT_EQ(stage_to_play(player), stage) << current_stage;
    }
}

}  // namespace
}  // namespace zv
