/*
 * Runs the breach check against a local HTTP server and looks at both sides: what leaves in the
 * requests and how the replies become records or errors. A test sets canned replies by the first
 * five characters of a hash, calls run_breach_check with the server's base address, then reads
 * back the recorded requests. The last test hands reply text straight to breach_count_in, without
 * a server.
 */
#include "vault/breach_check.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>

#include "base/crypto_hash.hpp"
#include "support/http_serve.hpp"

namespace lumra::vault {
namespace {

// Upper-case hex, high half of each byte first. The 40 characters split into a 5-character prefix
// for the request and a 35-character suffix to look for in the reply.
std::string sha1_hex(std::string_view text) {
  std::string out;
  for (const auto b : base::sha1(text)) {
    out += "0123456789ABCDEF"[b >> 4];
    out += "0123456789ABCDEF"[b & 15];
  }
  return out;
}

// A local stand-in of the range service that records every request it gets.
class RangeStandIn {
 public:
  RangeStandIn() {
    // The handler captures this and runs on server threads, so the object must outlive them; the
    // destructor sees to that.
    server_.Get(R"(/range/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // A request body is appended to the path, so data sent that way would show up in the exact
      // comparisons.
      requests_.push_back(req.path + (req.body.empty() ? "" : " body:" + req.body));
      const std::string prefix = req.matches[1];
      if (auto it = status_.find(prefix); it != status_.end()) {
        res.status = it->second;
        return;
      }
      auto it = bodies_.find(prefix);
      // An unknown prefix gets a successful empty reply, which means no matches rather than a
      // failure.
      res.set_content(it == bodies_.end() ? "" : it->second, "text/plain");
    });
    // The system picks a free port. Binding before the thread starts means port_ is set before
    // host() can be called.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = testing::serve_in_background(server_);
  }
  ~RangeStandIn() {
    // Stop comes first, because join waits for the serving thread to finish.
    server_.stop();
    thread_.join();
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string base() const { return "http://" + host(); }
  // Like fail, this writes its map without the lock, so set replies before the run starts.
  void answer(const std::string& prefix, std::string body) { bodies_[prefix] = std::move(body); }
  void fail(const std::string& prefix, int status) { status_[prefix] = status; }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, int> status_;
};

TEST(BreachCheck, OnlyTheHashPrefixLeavesAndCountsAreRead) {
  RangeStandIn service;
  const std::string leaked = sha1_hex("hunter22"), clean = sha1_hex("unique-pass"), odd = sha1_hex("odd-count");
  // Lower-case digits in the answer, CR LF line ends, other suffixes around it.
  std::string lower = leaked.substr(5);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  service.answer(leaked.substr(0, 5), "0000000000000000000000000000000000A:3\r\n" + lower + ": 12\r\n");
  service.answer(clean.substr(0, 5), "0000000000000000000000000000000000A:3\n");
  // A negative count is no valid count: the pair yields no record but still counts as answered.
  service.answer(odd.substr(0, 5), odd.substr(5) + ":-4\n");

  const auto run = run_breach_check({{1, "hunter22"}, {2, "unique-pass"}, {3, "odd-count"}, {4, "hunter22"}},
                                    service.base());
  // Pairs 1 and 4 share a password and both are reported; the repeated password also causes a
  // fourth request.
  EXPECT_EQ(run.records, (std::vector<BreachRecord>{{1, 12}, {4, 12}}));
  EXPECT_EQ(run.answered, 4u);
  EXPECT_TRUE(run.error.empty()) << run.error;

  const auto got = service.requests();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "/range/" + leaked.substr(0, 5));
  EXPECT_EQ(got[1], "/range/" + clean.substr(0, 5));
  EXPECT_EQ(got[2], "/range/" + odd.substr(0, 5));
  for (const auto& r : got) {
    EXPECT_EQ(r.find("hunter22"), std::string::npos);
    EXPECT_EQ(r.find(leaked.substr(5)), std::string::npos);
  }
}

TEST(BreachCheck, FailuresEndTheRunAndAreNeverNoMatches) {
  RangeStandIn service;
  std::vector<BreachPair> pairs;
  for (int i = 0; i < 9; ++i) pairs.push_back({static_cast<std::uint64_t>(i + 1), "pw" + std::to_string(i)});
  // Three failures, one answer, three failures, then two answers: the
  // counter restarts after the answer, so every pair is tried.
  for (int i : {0, 1, 2, 4, 5, 6}) service.fail(sha1_hex(pairs[i].password).substr(0, 5), 503);
  auto run = run_breach_check(pairs, service.base());
  EXPECT_EQ(service.requests().size(), 9u);
  // Indexes 3, 7 and 8 are answered. Their empty replies count as checked.
  EXPECT_EQ(run.answered, 3u);
  EXPECT_EQ(run.error, "Проверено 3 из 9 паролей: " + service.host() + " ответил не на все запросы. Проверь сеть.");

  // Four failures in a row stop the run.
  RangeStandIn down;
  for (const auto& p : pairs) down.fail(sha1_hex(p.password).substr(0, 5), 500);
  run = run_breach_check(pairs, down.base());
  // The fourth failure is the last request, so the other five pairs are not tried.
  EXPECT_EQ(down.requests().size(), 4u);
  EXPECT_EQ(run.answered, 0u);
  EXPECT_EQ(run.error, "Не удалось связаться с " + down.host() + ". Проверь сеть.");
}

TEST(BreachCheck, CountLineRules) {
  const std::string suffix(35, 'A');
  EXPECT_EQ(breach_count_in(suffix + ":+7\n", suffix), 7u);
  // The suffix must match from the start of a line, so the longer first line is passed over. The
  // last line needs no line end.
  EXPECT_EQ(breach_count_in("B" + suffix + ":7\n" + suffix + ":8", suffix), 8u);
  EXPECT_EQ(breach_count_in(suffix + ":x\n" + suffix + ":9\n", suffix), std::nullopt);  // the first match decides
  // A count that overflows gives no value instead of being clamped.
  EXPECT_EQ(breach_count_in(suffix + ":99999999999999999999999\n", suffix), std::nullopt);
  EXPECT_EQ(breach_count_in("", suffix), std::nullopt);
}

}  // namespace
}  // namespace lumra::vault
