/*
 * Runs the real game service binary as a child process and drives the client library against it
 * end to end. ServiceProcess forks and execs the server on loopback port 0 with its own SQLite
 * database, reads the child's first stdout line to learn the "listening on" address, and sends
 * SIGTERM to the child when destroyed. The ClientAgainstService fixture builds on ClientTest's
 * temporary folders and environment, starts one service per test and points ZV_API_BASE_URL at it;
 * TearDown stops the service before the base fixture deletes the folder holding its database. The
 * tests cover registration, sign-in, stage results and rankings, missing or foreign session
 * tokens, and TLS with an untrusted certificate.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientTestEnvironment.h"
#include "Database.h"
#include "GamePlayer.h"
#include "LocalProfile.h"

namespace zv {
namespace {

using testing_support::ClientTest;

// The game service as a child process: started on a free loopback port with its own SQLite
// file, stopped with SIGTERM.
class ServiceProcess {
public:
    // Blocks until the child writes its first stdout line. If that line lacks "listening on ", the
    // constructor stops the child itself and then throws. The explicit stop is needed because a
    // throwing constructor never reaches the destructor.
    explicit ServiceProcess(const std::filesystem::path& database,
                            const std::vector<std::string>& extra_arguments = {}) {
        // out[1] becomes the child's stdout and out[0] is the parent's read end.
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        // Both processes continue from here: pid_ is 0 in the child, which execs the server, and
        // the child's pid in the parent.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            // Sends the child's stderr to /dev/null, so the pipe carries only stdout.
            const int null_fd = ::open("/dev/null", O_WRONLY);
            ::dup2(null_fd, STDERR_FILENO);
            ::close(out[0]);
            const std::string database_url = "sqlite:" + database.string();
            // Port 0 lets the kernel choose a free port. The server reports the real address on
            // its first line.
            std::vector<std::string> arguments = {ZV_SERVER_BINARY, "--listen",
                                                  "127.0.0.1:0",    "--database",
                                                  database_url,     "--disable-rate-limits"};
            arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
            std::vector<char*> argv;
            // argv points into the strings owned by `arguments`, which stay alive until execv
            // replaces the process.
            for (auto& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(ZV_SERVER_BINARY, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // Wraps the read end in a FILE* so fgets can read one whole line. The fclose in _stop
        // closes the descriptor as well.
        stdout_ = ::fdopen(out[0], "r");
        // Only the first 255 bytes of the line are read.
        char line[256] = {};
        const bool answered =
            stdout_ != nullptr && std::fgets(line, sizeof line, stdout_) != nullptr;
        // If the child exits without writing, for example after a failed execv (exit code 127),
        // fgets reaches end of file. The text is then empty, and the search below fails.
        const std::string text = answered ? line : "";
        const auto at = text.find("listening on ");
        if (at == std::string::npos) {
            _stop();
            throw std::runtime_error("the service did not start: " + text);
        }
        address_ = text.substr(at + 13);
        while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r'))
            address_.pop_back();
    }

    ~ServiceProcess() { _stop(); }

    // Copying is disabled because two copies would each signal and wait for the same pid and close
    // the same FILE*.
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // "HOST:PORT".
    const std::string& address() const { return address_; }
    // "http://HOST:PORT".
    std::string base_url() const { return "http://" + address_; }

private:
    // Safe to call twice: pid_ and stdout_ are reset, so a second call does nothing.
    void _stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // waitpid reaps the child after SIGTERM, so no zombie is left. The exit status is
            // ignored.
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (stdout_ != nullptr) std::fclose(stdout_);
        stdout_ = nullptr;
    }

    // -1 means there is no child to stop.
    pid_t pid_ = -1;
    FILE* stdout_ = nullptr;
    std::string address_;
};

class ClientAgainstService : public ClientTest {
protected:
    // The base SetUp runs first because temp_root, used for the database path, only exists after
    // it.
    void SetUp() override {
        ClientTest::SetUp();
        service = std::make_unique<ServiceProcess>(temp_root / "service.db");
        // Given without a scheme or with a trailing slash, as a player might write it.
        environment.set("ZV_API_BASE_URL", service->base_url() + "/");
    }

    // Stops the service before ClientTest::TearDown removes temp_root, where the service's
    // database lives.
    void TearDown() override {
        service.reset();
        ClientTest::TearDown();
    }

    std::unique_ptr<ServiceProcess> service;
};

TEST_F(ClientAgainstService, RegisterLogInFindPostAndReadTheRankings) {
    // A name with non-ASCII UTF-8 (a cedilla and an emoji) checks that text makes the round trip
    // unchanged.
    const std::string name = "Jogador \u00e7 \U0001F3CE";
    const std::string password = "uma senha longa 123";

    const SignIn registered = register_player(name, password, "jogador@example.com");
    EXPECT_FALSE(registered.player.player_id.empty());
    EXPECT_EQ(registered.player.player_name, name);
    EXPECT_EQ(registered.player.email, "jogador@example.com");
    EXPECT_EQ(registered.player.current_stage, 1);
    EXPECT_EQ(registered.player.highest_score, 0);
    EXPECT_TRUE(is_valid_session_token(registered.session_token));
    // A second registration under the same name, with an empty email, must throw
    // DatabaseValueError.
    EXPECT_THROW(register_player(name, password, ""), DatabaseValueError);

    // A wrong password and an unknown name both give an empty optional rather than an exception.
    EXPECT_FALSE(authenticate_player(name, "a wrong password").has_value());
    EXPECT_FALSE(authenticate_player("Nobody Here", password).has_value());
    const auto signed_in = authenticate_player(name, password);
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->player, registered.player);
    // The token and profile saved here are what load_current_player_at_startup reads below. On
    // disk, the profile still shows stage 1.
    save_session_token(signed_in->session_token);
    save_local_profile(signed_in->player);

    const std::string& id = registered.player.player_id;
    EXPECT_EQ(find_player_by_id(id), registered.player);

    // A passed stage 1: 100 letters in 120 seconds without a wrong key.
    const auto after_result = save_stage_result(id, 1, 1000, 100, 0, 100.0, 50.0, true);
    ASSERT_TRUE(after_result);
    // Passing stage 1 moves the player to stage 2, and the 1000 points become the highest score.
    EXPECT_EQ(after_result->current_stage, 2);
    EXPECT_EQ(after_result->highest_score, 1000);

    const auto ranking = get_high_scores(50, 1, "score");
    ASSERT_FALSE(ranking.empty());
    EXPECT_EQ(ranking.front().player_name, name);
    EXPECT_EQ(ranking.front().score_value, 1000);
    EXPECT_EQ(ranking.front().correct_hits, 100);
    EXPECT_DOUBLE_EQ(ranking.front().accuracy, 100.0);
    EXPECT_FALSE(ranking.front().created_at.empty());
    // With no stage filter, each order (including the empty one) returns the single stored result.
    for (const char* order : {"lpm", "accuracy", ""})
        EXPECT_EQ(get_high_scores(10, std::nullopt, order).size(), 1u);
    // Stage 2 has no results, so the second argument filters by stage.
    EXPECT_TRUE(get_high_scores(50, 2, "score").empty());
    EXPECT_EQ(get_stages().size(), 7u);

    // The next start refreshes the stored record (still stage 1 on disk) from the service.
    const auto at_start = load_current_player_at_startup();
    ASSERT_TRUE(at_start);
    EXPECT_EQ(at_start->current_stage, 2);
    // The refreshed record from the service has been written back to the local profile.
    EXPECT_EQ(load_local_profile(), at_start);
    EXPECT_EQ(stage_to_play(at_start), 2);
}

TEST_F(ClientAgainstService, WithoutTheSessionNobodyIsSignedInAtStartUp) {
    const SignIn registered = register_player("Sem Sessao", "outra senha 456");
    save_local_profile(registered.player);
    save_session_token("");
    // Without a session token, authenticated calls throw DatabaseRequestError instead of returning
    // a value.
    EXPECT_THROW(find_player_by_id(registered.player.player_id), DatabaseRequestError);
    EXPECT_THROW(save_stage_result(registered.player.player_id, 1, 10, 1, 0, 100.0, 0.5, false),
                 DatabaseRequestError);
    EXPECT_FALSE(load_current_player_at_startup().has_value());

    // Another player's token is refused too.
    const SignIn other = register_player("Outro Jogador", "mais uma senha 789");
    // This token is valid, but it belongs to another player, so startup still signs nobody in.
    save_session_token(other.session_token);
    EXPECT_FALSE(load_current_player_at_startup().has_value());
    // A refusal leaves the stored profile file as it was.
    EXPECT_EQ(load_local_profile(), registered.player);
}

TEST_F(ClientAgainstService, AServiceWhoseCertificateIsNotTrustedCannotBeReached) {
    const auto key = temp_root / "key.pem";
    const auto certificate = temp_root / "certificate.pem";
    const std::string make_certificate =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
        "subjectAltName=IP:127.0.0.1 -keyout '" +
        key.string() + "' -out '" + certificate.string() + "' >/dev/null 2>&1";
    if (std::system(make_certificate.c_str()) != 0)
        GTEST_SKIP() << "openssl cannot make a certificate";
    // A second service, serving TLS, runs beside the fixture's plain one and has its own database.
    const ServiceProcess secure(temp_root / "secure.db",
                                {"--tls-cert", certificate.string(), "--tls-key", key.string()});
    // No scheme: the client puts "https://" in front.
    environment.set("ZV_API_BASE_URL", secure.address());
    try {
        // get_stages must throw DatabaseConfigError. Returning normally means the connection
        // succeeded.
        get_stages();
        FAIL() << "a self-signed certificate was accepted";
    } catch (const DatabaseConfigError& error) {
        // The message must show the https URL the client built from the bare address.
        EXPECT_EQ(std::string(error.what()),
                  "Nao foi possivel conectar com a API do jogo. URL atual: https://" +
                      secure.address() + ". Defina ZV_API_BASE_URL no .env se necessario.");
    }
}

}  // namespace
}  // namespace zv
