#include "server/HttpMetrics.h"

#include <sstream>

namespace quillory::server {

namespace {

// A label value as the text format quotes it.
std::string Label(const std::string& value) {
  std::string out;
  for (const char c : value) {
    if (c == '\\' || c == '"')
      out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

void HttpMetrics::Request(const std::string& route, unsigned status, double seconds) {
  ++requests[{route, status}];
  Latency& spread = latency[route];
  std::size_t bucket = 0;
  while (bucket < BUCKETS.size() && seconds > BUCKETS[bucket])
    ++bucket;
  if (bucket < BUCKETS.size())
    ++spread.buckets[bucket];
  ++spread.count;
  spread.sum += seconds;
}

std::string HttpMetrics::Render(const Databases& databases) const {
  std::ostringstream text;
  text << "# HELP qlserve_http_requests_total HTTP requests answered, by route and status.\n"
          "# TYPE qlserve_http_requests_total counter\n";
  for (const auto& [key, count] : requests)
    text << "qlserve_http_requests_total{route=\"" << Label(key.first) << "\",status=\""
         << key.second << "\"} " << count << "\n";
  text << "# HELP qlserve_http_request_duration_seconds Time from a request read to its answer "
          "ready, by route.\n"
          "# TYPE qlserve_http_request_duration_seconds histogram\n";
  for (const auto& [route, spread] : latency) {
    std::uint64_t below = 0;
    for (std::size_t i = 0; i < BUCKETS.size(); ++i) {
      below += spread.buckets[i];
      text << "qlserve_http_request_duration_seconds_bucket{route=\"" << Label(route) << "\",le=\""
           << BUCKETS[i] << "\"} " << below << "\n";
    }
    text << "qlserve_http_request_duration_seconds_bucket{route=\"" << Label(route)
         << "\",le=\"+Inf\"} " << spread.count << "\n"
         << "qlserve_http_request_duration_seconds_sum{route=\"" << Label(route) << "\"} "
         << spread.sum << "\n"
         << "qlserve_http_request_duration_seconds_count{route=\"" << Label(route) << "\"} "
         << spread.count << "\n";
  }
  text << "# HELP qlserve_http_connections_open HTTP connections open now.\n"
          "# TYPE qlserve_http_connections_open gauge\n"
          "qlserve_http_connections_open "
       << open
       << "\n# HELP qlserve_http_connections_total HTTP connections accepted.\n"
          "# TYPE qlserve_http_connections_total counter\n"
          "qlserve_http_connections_total "
       << accepted
       << "\n# HELP qlserve_http_connections_refused_total HTTP connections refused at the cap.\n"
          "# TYPE qlserve_http_connections_refused_total counter\n"
          "qlserve_http_connections_refused_total "
       << refused << "\n";
  const auto catalog = databases.Current();
  text << "# HELP qlserve_dictionaries Dictionaries served.\n"
          "# TYPE qlserve_dictionaries gauge\n"
          "qlserve_dictionaries "
       << catalog->size()
       << "\n# HELP qlserve_configuration_reloads_total Configurations put in place on SIGHUP.\n"
          "# TYPE qlserve_configuration_reloads_total counter\n"
          "qlserve_configuration_reloads_total "
       << databases.Replacements()
       << "\n# HELP qlserve_reload_failures_total Configurations refused on SIGHUP (the running "
          "one kept).\n"
          "# TYPE qlserve_reload_failures_total counter\n"
          "qlserve_reload_failures_total "
       << databases.ReloadFailures()
       << "\n# HELP qlserve_dictionary_loads_total Times a dictionary's file was opened.\n"
          "# TYPE qlserve_dictionary_loads_total counter\n";
  for (const auto& database : *catalog)
    text << "qlserve_dictionary_loads_total{db=\"" << Label(database->Name()) << "\"} "
         << database->Opens() << "\n";
  text << "# HELP qlserve_dictionary_reloads_total Times a dictionary's file was opened again "
          "(replaced, or after a read error).\n"
          "# TYPE qlserve_dictionary_reloads_total counter\n";
  for (const auto& database : *catalog)
    text << "qlserve_dictionary_reloads_total{db=\"" << Label(database->Name()) << "\"} "
         << (database->Opens() > 0 ? database->Opens() - 1 : 0) << "\n";
  return text.str();
}

}  // namespace quillory::server
