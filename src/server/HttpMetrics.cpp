/*
 * Counts answered requests and commands with their latencies, and writes them out as Prometheus
 * text together with connection, process and dictionary figures. Recording goes through Request
 * and Command, which update two maps under their side's mutex; HttpMetrics::Render later reads
 * those maps under the same mutex and passes one stream down through the helpers. Connection and
 * byte counts are atomics, read without a lock. Process figures are read from /proc anew on each
 * render, and dictionary figures come from one look at the current catalog.
 */
#include "server/HttpMetrics.h"

#include <dirent.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>

namespace quillory::server {

namespace {

// Counts by a label pair as one counter's lines.
void RenderCounts(std::ostream& out, const std::string& name, const std::string& help,
                  const char* first, const char* second,
                  const std::map<std::pair<std::string, unsigned>, std::uint64_t>& counts) {
  // The HELP and TYPE lines come once per metric name, and are written even while the map is still
  // empty.
  out << "# HELP " << name << " " << help << "\n# TYPE " << name << " counter\n";
  for (const auto& [key, count] : counts)
    out << name << "{" << first << "=\"" << LabelValue(key.first) << "\"," << second << "=\""
        << key.second << "\"} " << count << "\n";
}

void RenderHistograms(std::ostream& out, const std::string& name, const std::string& help,
                      const char* label, const std::map<std::string, Histogram>& histograms) {
  // One heading covers the histograms of all label values, so it is written here and not in
  // Histogram::Render.
  out << "# HELP " << name << " " << help << "\n# TYPE " << name << " histogram\n";
  for (const auto& [value, histogram] : histograms)
    histogram.Render(out, name, std::string(label) + "=\"" + LabelValue(value) + "\"");
}

template <typename Value>
void RenderOne(std::ostream& out, const std::string& name, const char* type,
               const std::string& help, Value value) {
  out << "# HELP " << name << " " << help << "\n# TYPE " << name << " " << type << "\n"
      << name << " " << value << "\n";
}

// The process's resident memory in bytes, from /proc/self/statm; 0 where there is none.
std::uint64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  std::uint64_t resident = 0;
  // The first number is read only to reach the second, the resident pages: 2500 of them at 4096
  // bytes a page give 10240000. If the file cannot be read, both stay 0.
  statm >> pages >> resident;
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Descriptors open, from /proc/self/fd (less the one that reads it).
std::size_t OpenDescriptors() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr)
    return 0;
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(folder))
    if (entry->d_name[0] != '.')
      ++count;
  ::closedir(folder);
  // The open folder holds a descriptor of its own, listed with the others: entries 0, 1, 2 and 3
  // count as 4 and give 3.
  return count > 0 ? count - 1 : 0;
}

// When the process started, in Unix seconds: the boot time (/proc/stat) plus the process's
// start after it (/proc/self/stat, in clock ticks).
double StartSeconds() {
  std::ifstream stat("/proc/stat");
  std::string key;
  long long boot = 0;
  // Goes word by word until "btime", whose next word is the boot time; if it is not found, boot
  // stays 0.
  while (stat >> key)
    if (key == "btime" && (stat >> boot))
      break;
  std::ifstream self("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
  // Fields after the command's closing parenthesis: the 22nd field is the 20th after it.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 0; i < 20 && fields >> field; ++i) {
  }
  const double ticks = field.empty() ? 0 : std::stod(field);
  // Ticks become seconds before the sum: boot 1700000000 and 12345 ticks at 100 a second give
  // 1700000123.45.
  return static_cast<double>(boot) + ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

std::string LabelValue(const std::string& value) {
  std::string out;
  for (const char c : value) {
    if (c == '\\' || c == '"')
      out += '\\';
    // A raw line break would end the metric's line early, so it becomes a backslash and an n, and
    // the continue keeps the raw character out.
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

void Histogram::Add(double seconds) {
  std::size_t bucket = 0;
  // Bounds are inclusive: 0.001 s lands in the 0.001 bucket, 0.003 s in the 0.005 one. Above 10 s
  // no bucket matches, and only count and sum record it.
  while (bucket < BUCKETS.size() && seconds > BUCKETS[bucket])
    ++bucket;
  if (bucket < BUCKETS.size())
    ++buckets[bucket];
  ++count;
  sum += seconds;
}

// Takes no lock itself: the caller holds the mutex over the map this histogram lives in.
void Histogram::Render(std::ostream& out, const std::string& name,
                       const std::string& labels) const {
  std::uint64_t below = 0;
  for (std::size_t i = 0; i < BUCKETS.size(); ++i) {
    // The format wants cumulative buckets while the array holds separate ranges, so they are
    // summed on the way: 2, 0, 3 print as 2, 2, 5. The +Inf line uses count, which includes times
    // above the last bound.
    below += buckets[i];
    out << name << "_bucket{" << labels << ",le=\"" << BUCKETS[i] << "\"} " << below << "\n";
  }
  out << name << "_bucket{" << labels << ",le=\"+Inf\"} " << count << "\n"
      << name << "_sum{" << labels << "} " << sum << "\n"
      << name << "_count{" << labels << "} " << count << "\n";
}

void ConnectionCounts::Render(std::ostream& out, const std::string& side,
                              const std::string& openName) const {
  const std::string upper = side == "http" ? "HTTP" : "DICT";
  // Each atomic is loaded on its own, so the four figures may be from slightly different moments.
  RenderOne(out, openName, "gauge", upper + " connections open now.", open.load());
  RenderOne(out, "qlserve_" + side + "_connections_total", "counter",
            upper + " connections accepted.", accepted.load());
  RenderOne(out, "qlserve_" + side + "_connections_refused_total", "counter",
            upper + " connections refused at the cap, or at their address's.", refused.load());
  RenderOne(out, "qlserve_" + side + "_connections_shed_total", "counter",
            upper + " idle connections closed to make room near the cap.", shed.load());
}

void DictMetrics::Command(const std::string& command, unsigned code, double seconds) {
  // One lock covers both maps, so a render never sees a command counted without its latency. A new
  // key starts from zero and is never removed, so callers must keep the set of command words
  // small.
  std::lock_guard lock(mutex);
  ++commands[{command, code}];
  latency[command].Add(seconds);
}

void DictMetrics::Render(std::ostream& out) const {
  {
    std::lock_guard lock(mutex);
    RenderCounts(out, "qlserve_dict_commands_total",
                 "DICT commands answered, by command and the reply's first status code.", "command",
                 "code", commands);
    RenderHistograms(out, "qlserve_dict_command_duration_seconds",
                     "Time from a DICT command's turn to its reply written, by command.", "command",
                     latency);
  }
  ConnectionCounts::Render(out, "dict", "qlserve_dict_connections");
  RenderOne(out, "qlserve_dict_sent_bytes_total", "counter", "Bytes sent to DICT clients.",
            bytesSent.load());
}

void HttpMetrics::Request(const std::string& route, unsigned status, double seconds) {
  std::lock_guard lock(mutex);
  // HttpConnection::Respond calls this after the answer is made, so a /metrics answer does not
  // count itself; the next one does.
  ++requests[{route, status}];
  latency[route].Add(seconds);
}

std::string HttpMetrics::Render(const Databases& databases, const DictMetrics& dict,
                                const std::string& version) const {
  std::ostringstream text;
  std::unique_lock lock(mutex);
  RenderCounts(text, "qlserve_http_requests_total", "HTTP requests answered, by route and status.",
               "route", "status", requests);
  RenderHistograms(text, "qlserve_http_request_duration_seconds",
                   "Time from a request read to its answer ready, by route.", "route", latency);
  // Released before dict.Render takes its own mutex and before the file work below, so that
  // requests being recorded do not wait for either.
  lock.unlock();
  ConnectionCounts::Render(text, "http", "qlserve_http_connections_open");
  dict.Render(text);

  text << "# HELP qlserve_build_info The program's version.\n"
          "# TYPE qlserve_build_info gauge\n"
          "qlserve_build_info{version=\""
       << LabelValue(version) << "\"} 1\n";
  RenderOne(text, "process_resident_memory_bytes", "gauge", "Resident memory size in bytes.",
            ResidentBytes());
  RenderOne(text, "process_open_fds", "gauge", "Open file descriptors.", OpenDescriptors());
  // The default 6 digits would print 1700000123.45 as 1.7e+09; 15 keep the whole seconds and the
  // fraction.
  text.precision(15);
  RenderOne(text, "process_start_time_seconds", "gauge",
            "Start time of the process since the Unix epoch in seconds.", StartSeconds());
  text.precision(6);

  // Taken once, so that the number of dictionaries and the lines for each describe the same set.
  const auto catalog = databases.Current();
  RenderOne(text, "qlserve_dictionaries", "gauge", "Dictionaries served.", catalog->size());
  RenderOne(text, "qlserve_configuration_reloads_total", "counter",
            "Configurations put in place on SIGHUP.", databases.Replacements());
  RenderOne(text, "qlserve_reload_failures_total", "counter",
            "Configurations refused on SIGHUP (the running one kept).", databases.ReloadFailures());
  // Each dictionary as it is now: a stat each (an open for one that changed).
  struct Now {
    // Not owned: it points to a database of the catalog held above.
    const Database* database;
    std::shared_ptr<const OpenDatabase> open;  // null when it cannot be opened
  };
  std::vector<Now> now;
  for (const auto& database : *catalog) {
    // Acquired once per database, before any line is written, so that availability, entries and
    // load time agree. A failure leaves open null but keeps the database in the list, to be shown
    // as unavailable.
    auto acquired = database->Acquire();
    now.push_back({database.get(), acquired ? acquired.Value() : nullptr});
  }
  // Writes one metric for all databases, as the format groups lines by metric. A negative value
  // means no line: of two databases with the second unopenable, availability prints 1 and 0, but
  // entries only the first's.
  auto perDatabase = [&](const char* name, const char* type, const char* help, auto value) {
    text << "# HELP " << name << " " << help << "\n# TYPE " << name << " " << type << "\n";
    for (const Now& one : now)
      if (auto shown = value(one); shown >= 0)
        text << name << "{db=\"" << LabelValue(one.database->Name()) << "\"} " << shown << "\n";
  };
  perDatabase("qlserve_dictionary_available", "gauge",
              "Whether the dictionary's file opens (1) or not (0).",
              [](const Now& one) -> long long { return one.open ? 1 : 0; });
  perDatabase("qlserve_dictionary_entries", "gauge", "Entries of the dictionary's file.",
              [](const Now& one) -> long long {
                // Left out when the file does not open, since a 0 would read as an empty
                // dictionary.
                return one.open ? static_cast<long long>(one.open->dictionary.EntryCount()) : -1;
              });
  perDatabase("qlserve_dictionary_loads_total", "counter", "Times a dictionary's file was opened.",
              [](const Now& one) -> long long { return one.database->Opens(); });
  perDatabase("qlserve_dictionary_reloads_total", "counter",
              "Times a dictionary's file was opened again (replaced, or after a read error).",
              [](const Now& one) -> long long {
                // The first open is not a reload: 3 opens give 2, and none gives 0 instead of
                // going below zero.
                return one.database->Opens() > 0 ? one.database->Opens() - 1 : 0;
              });
  perDatabase("qlserve_dictionary_last_load_timestamp_seconds", "gauge",
              "When the dictionary's file was last opened, since the Unix epoch in seconds.",
              [](const Now& one) -> long long { return one.open ? one.open->openedSeconds : -1; });
  return text.str();
}

}  // namespace quillory::server
