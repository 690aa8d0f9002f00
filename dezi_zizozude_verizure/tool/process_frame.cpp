/*
 * Runs a job on a freshly created thread and waits for it, and turns a resulting status into an
 * exit code and report text. The start record lives on the caller's stack and is shared with the
 * thread; the join keeps it alive long enough and makes its abnormal flag readable afterwards.
 * Thread setup failures come back as error numbers.
 */
#include "dezi_zizozude_verizure/tool/process_frame.h"

#include <pthread.h>


namespace dezi::tool {

namespace {

constexpr std::size_t kThreadNameBytes = 15;  // Linux keeps 16 bytes including the NUL

struct ThreadStart {
  const WorkerSpec* spec;
  void (*invoke)(void*);
  void* ctx;
  bool abnormal = false;
};

void* thread_entry(void* p) {
  auto* start = static_cast<ThreadStart*>(p);
  if (start->spec->thread_name) {
    // A name the platform refuses only loses a debugging aid; the job still runs.
    (void)pthread_setname_np(pthread_self(), platform_thread_name(*start->spec->thread_name).c_str());
  }
  // An exception leaving a thread's start function would terminate the process, so it is recorded
  // here instead.
  try {
    start->invoke(start->ctx);
  } catch (...) {
    // Whatever the fault carried is dropped: the report is the fixed abnormal-end message.
    start->abnormal = true;
  }
  return nullptr;
}

// Indents only the lines after the first; the caller has already written the first line's prefix.
void append_indented(std::string& out, std::string_view message, std::string_view indent) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = message.find('\n', start);
    out.append(message.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    out += '\n';
    out += indent;
    start = nl + 1;
  }
}

}  // namespace

std::string platform_thread_name(std::string_view name) {
  if (name.size() <= kThreadNameBytes) return std::string(name);
  // cut indexes the first byte dropped. If that is a UTF-8 continuation byte, its character began
  // earlier and goes too: 14 letters and a 2-byte character give 14 bytes.
  std::size_t cut = kThreadNameBytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // don't split a character
  return std::string(name.substr(0, cut));
}

std::string format_error_report(const Error& error) {
  const std::vector<std::string> chain = error.chain();
  std::string out = "Error: " + chain.front() + "\n";
  if (chain.size() == 1) return out;
  out += "\nCaused by:\n";
  if (chain.size() == 2) {
    out += "    ";
    append_indented(out, chain[1], "    ");
    out += '\n';
    return out;
  }
  for (std::size_t i = 1; i < chain.size(); ++i) {
    const std::string index = std::to_string(i - 1);
    if (index.size() < 5) out.append(5 - index.size(), ' ');
    out += index;
    out += ": ";
    // Seven spaces match the five index columns plus ": ".
    append_indented(out, chain[i], "       ");
    out += '\n';
  }
  return out;
}

int finish(const Status& result, std::ostream& err) {
  if (result.has_value()) return kExitSuccess;
  err << format_error_report(result.error()) << std::flush;
  return kExitFailure;
}

std::vector<std::string_view> arguments(int argc, char** argv) {
  std::vector<std::string_view> out;
  for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
  return out;
}

namespace detail {

WorkerOutcome run_thread(const WorkerSpec& spec, void (*invoke)(void*), void* ctx) {
  WorkerOutcome outcome;
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) {
    outcome.create_error = rc;
    return outcome;
  }
  // pthread calls return the error number instead of setting errno. The attributes are destroyed
  // whether or not the thread was created.
  int rc = pthread_attr_setstacksize(&attr, spec.stack_size);
  ThreadStart start{&spec, invoke, ctx};
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_entry, &start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    outcome.create_error = rc;
    return outcome;
  }
  outcome.started = true;
  pthread_join(thread, nullptr);
  outcome.abnormal = start.abnormal;
  return outcome;
}

}  // namespace detail

}  // namespace dezi::tool
