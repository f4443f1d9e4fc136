// One HTTP GET against a server on the loopback interface: what a fetch gives, what it refuses
// to fetch, and the code of each way it can fail.
#include "platform/http_get.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/stream.h"
#include "platform/testdata/local_http_server.h"

namespace velk {
namespace {

constexpr const char* kFeedBody =
    "<rss version=\"2.0\"><channel><title>News</title></channel></rss>";
constexpr const char* kFeedType = "application/rss+xml";
// "reader:s3cret" as basic credentials.
constexpr const char* kReaderAuthorization = "Basic cmVhZGVyOnMzY3JldA==";
// How long "/slow" holds its answer at most; the test releases it sooner, when it ends.
constexpr auto kSlowAnswerLimit = std::chrono::seconds(10);
constexpr std::uint32_t kShortTimeoutMs = 300;

class HttpGetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_.Get("/feed", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kFeedBody, kFeedType);
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such feed", "text/plain");
        });
        // cpp-httplib types every body it sends; only an empty answer goes without a type.
        server_.Get("/empty",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
        server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/feed");
        });
        server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/loop");
        });
        server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/hostname");
        });
        server_.Get("/private", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Authorization") == kReaderAuthorization) {
                res.set_content("welcome", "text/plain");
                return;
            }
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"feeds\"");
        });
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, kSlowAnswerLimit, [this] { return release_; });
            res.set_content(kFeedBody, kFeedType);
        });

        ASSERT_TRUE(local_.Start());
    }

    void TearDown() override
    {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        local_.Stop();
    }

    std::string UrlOf(std::string_view path) const { return local_.Url(path); }

    LocalHttpServer local_;
    httplib::Server& server_ = local_.server();
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
};

TEST_F(HttpGetTest, GivesStatusContentTypeAndBodyOfTheAnswer)
{
    struct Case {
        const char* path;
        long status;
        const char* content_type;
        const char* body;
    };
    const Case kCases[] = {
        {"/feed", 200, kFeedType, kFeedBody},
        {"/missing", 404, "text/plain", "no such feed"},
        {"/empty", 204, "", ""},
        {"/moved", 200, kFeedType, kFeedBody}, // the redirect followed
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        HttpRequest request;
        request.url = UrlOf(c.path);
        HttpResponse response;
        std::string error;
        ASSERT_EQ(HttpGet(request, response, error), S_OK) << error;
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.content_type, c.content_type);
        EXPECT_EQ(response.body, c.body);
    }
}

TEST_F(HttpGetTest, SendsCredentialsWhenTheServerAsksForThem)
{
    struct Case {
        const char* username; // none when null
        const char* password;
        long status;
    };
    const Case kCases[] = {
        {"reader", "s3cret", 200},
        {"reader", "wrong", 401},
        {nullptr, "", 401},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.username ? c.username + std::string(":") + c.password : "no user");
        HttpRequest request;
        request.url = UrlOf("/private");
        if (c.username)
            request.username = c.username;
        request.password = c.password;
        HttpResponse response;
        std::string error;
        ASSERT_EQ(HttpGet(request, response, error), S_OK) << error;
        EXPECT_EQ(response.status, c.status);
    }
}

TEST_F(HttpGetTest, FailuresGiveTheirCodeAndWords)
{
    struct Case {
        const char* what;
        std::string url;
        HRESULT expected;
        std::uint32_t timeout_ms = HttpRequest{}.timeout_ms;
        std::size_t max_body_bytes = HttpRequest{}.max_body_bytes;
    };
    const Case kCases[] = {
        {"redirect to a local file", UrlOf("/to-file"), E_INVALIDARG},
        {"local file", "file:///etc/hostname", E_INVALIDARG},
        {"other scheme", "ftp" + UrlOf("/feed").substr(4), E_INVALIDARG},
        {"no scheme", "127.0.0.1/feed", E_INVALIDARG},
        {"empty", "", E_INVALIDARG},
        {"body one byte over the limit", UrlOf("/feed"), STG_E_MEDIUMFULL, HttpRequest{}.timeout_ms,
         std::strlen(kFeedBody) - 1},
        {"answer too slow", UrlOf("/slow"), HRESULT_FROM_WIN32(ERROR_TIMEOUT), kShortTimeoutMs},
        {"nobody listening", "http://127.0.0.1:1/", HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED)},
        {"endless redirects", UrlOf("/loop"), E_FAIL},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        HttpRequest request;
        request.url = c.url;
        request.timeout_ms = c.timeout_ms;
        request.max_body_bytes = c.max_body_bytes;
        HttpResponse response;
        std::string error;
        EXPECT_EQ(HttpGet(request, response, error), c.expected) << error;
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(HttpGetTest, CancelEndsATransferThatIsWaitingForItsAnswer)
{
    // Set before the answer can come: the transfer ends at its first look at the event.
    Event cancel(Event::Reset::Manual, true);
    HttpRequest request;
    request.url = UrlOf("/slow");
    request.cancel = &cancel;
    HttpResponse response;
    std::string error;
    EXPECT_EQ(HttpGet(request, response, error), E_ABORT) << error;
}

TEST_F(HttpGetTest, TakesABodyOfExactlyTheLimit)
{
    HttpRequest request;
    request.url = UrlOf("/feed");
    request.max_body_bytes = std::strlen(kFeedBody);
    HttpResponse response;
    std::string error;
    ASSERT_EQ(HttpGet(request, response, error), S_OK) << error;
    EXPECT_EQ(response.body, kFeedBody);
}

} // namespace
} // namespace velk
