/*
 * Takes a new download through vetting to a path, and afterwards turns engine signals into reports
 * for the main loop. download_start settles id, verdict and path in that order, registers the
 * download as live, and hands back a DownloadWatch that reads a fresh snapshot of the control at
 * each signal. Reports travel through the context's send function, while a failure's reason goes
 * separately through note_interruption.
 */
#include "downloads/download_start.hpp"


#include "base/log.hpp"
#include "downloads/dl_entry.hpp"
#include "downloads/download_path.hpp"
#include "downloads/interruptions.hpp"
#include "downloads/state_name.hpp"
#include "downloads/url_for_log.hpp"
#include "downloads/vetting.hpp"

namespace lumra::downloads {
namespace {

std::uint64_t non_negative(std::int64_t v) { return v > 0 ? static_cast<std::uint64_t>(v) : 0; }

void post(const DownloadSend& send, DownloadEvent event) {
  if (send) send(std::move(event));
}

// Where and what, as far as the tab lets the log know: a private tab's
// downloads leave only their file name there.
std::string log_target(const StartContext& context, const std::filesystem::path& path, const std::string& url) {
  if (context.private_tab) return "name=" + path.filename().string();
  return "path=" + path.string() + " url=" + url_for_log(url);
}

// A control that does not also implement DownloadDetails reserves no room for a working suffix.
std::size_t working_name_extra(const DownloadControl& control) {
  const auto* details = dynamic_cast<const platform::DownloadDetails*>(&control);
  return details ? details->working_name_extra() : 0;
}

}  // namespace

void DownloadWatch::on_bytes_changed(base::MonotonicTime now) {
  const EngineSnapshot s = control_->snapshot();
  if (auto report = meter_.on_bytes(now, s.bytes, s.total)) post(send_, std::move(*report));
}

void DownloadWatch::on_state_changed() {
  const EngineSnapshot s = control_->snapshot();
  const std::string state(download_state_name(s.state, s.reason));
  // The reason is noted before the report goes out, so it is already there when the report is
  // applied.
  if (state == kInterrupted) note_failure();
  post(send_, DownloadState{state, id_, non_negative(s.bytes), s.total, 0});
}

void DownloadWatch::note_failure() const {
  const auto* details = dynamic_cast<const platform::DownloadDetails*>(control_.get());
  const auto failure = details ? details->failure() : std::nullopt;
  if (!failure) return;
  std::string reason = interrupt_reason_text(*failure, path_);
  // The engine's text may name the file; a private tab's download leaves no trace of it.
  log_warn("download interrupted id=" + std::to_string(id_) + " reason=" + reason +
           (private_tab_ ? std::string() : " detail=" + failure->detail));
  note_interruption(id_, std::move(reason));
}

StartOutcome download_start(DownloadRuntime& runtime, const StartContext& context, const StartRequest& request,
                            std::shared_ptr<DownloadControl> control, base::MonotonicTime now) {
  const std::uint64_t id = runtime.ids.take();
  // A context without the setting counts as guard on.
  const bool guard = context.guard ? context.guard->load() : true;
  const std::string proposed = request.proposed_path.string();
  const std::string target = log_target(context, request.proposed_path, request.url);
  log_info("download start id=" + std::to_string(id) + " guard=" + (guard ? "true" : "false") + " " + target);

  const VetDecision decision = vet_download({proposed, request.url, guard}, runtime.allow_once);
  if (decision.verdict == Verdict::block) {
    log_warn("download blocked id=" + std::to_string(id) + " reason=" + decision.reason + " " + target);
    (void)control->cancel();
    post(context.send, DownloadBlocked{request.url, proposed, decision.reason, id, context.tab});
    // A blocked download keeps its id for the report but is not entered in runtime.live, so pause,
    // resume and cancel on that id return false.
    return {id, std::nullopt, nullptr};
  }
  if (decision.verdict == Verdict::allow_once)
    log_info("download allow-once id=" + std::to_string(id) + " " +
             (context.private_tab ? "name=" + request.proposed_path.filename().string()
                                  : "url=" + url_for_log(request.url)));

  const LiveDownloads& live = runtime.live;
  std::filesystem::path path =
      unique_download_path(request.proposed_path, [&live](const std::filesystem::path& p) { return live.holds_path(p); },
                           working_name_extra(*control));
  // Registered only after the path is chosen, or the download would find its own path taken; the
  // next start then sees the path as held even while no file exists there.
  runtime.live.insert(id, LiveDownload{control, path});
  auto watch = std::make_shared<DownloadWatch>(id, control, context.send, now, path, context.private_tab);
  // Goes out before the state reports below, which carry only the id and not the address or path.
  post(context.send, DownloadStarted{request.url, path.string(), id, context.tab});

  // The engine may have moved on before the watch existed, so the present state is checked once
  // here. A failure goes through the watch to have its reason noted too; another state than
  // running is reported directly.
  const EngineSnapshot s = control->snapshot();
  const std::string_view state = download_state_name(s.state, s.reason);
  if (state == kInterrupted) {
    watch->on_state_changed();
  } else if (state != kProgress) {
    post(context.send, DownloadState{std::string(state), id, non_negative(s.bytes), s.total, 0});
  }
  return {id, std::move(path), std::move(watch)};
}

}  // namespace lumra::downloads
