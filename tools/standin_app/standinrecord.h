// The record file of the stand-in application: what it saw, in order, byte for byte. Written by the stand-in,
// read by the tests and the benchmark.
//
// Entries follow each other without gaps: kind (1 byte), id (4 bytes, little endian), length (4 bytes, little
// endian), then length bytes. Kinds: 'S' the stand-in started (id: its process id); 'L' its command line as
// the process got it, UTF-8; 'V' its argument vector as the C run-time split it (id: argc), each argument
// followed by a NUL byte; 'C' a client connected, 'M' one pipe message from it (the bytes, boundaries kept),
// 'I' after its first message, when asked for: the impersonation level its token grants us as text
// ("1" identification, "2" impersonation, "error N"), 'E' it went away (id: the connection's number).
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

struct StandInConnection {
  std::vector<std::string> messages;
  std::string impersonation;  // from the 'I' entry
  bool ended = false;
};

struct StandInRecord {
  bool valid = false;      // every entry was whole
  uint32_t processId = 0;  // from the 'S' entry; 0 when the stand-in never started
  std::string commandLine;         // from the 'L' entry
  std::vector<std::string> argv;   // from the 'V' entry
  std::vector<StandInConnection> connections;  // in the order they connected
  size_t MessageCount() const {
    size_t n = 0;
    for (const auto& c : connections) n += c.messages.size();
    return n;
  }
};

inline StandInRecord ParseStandInRecord(const std::string& bytes) {
  StandInRecord record;
  std::map<uint32_t, size_t> byId;
  size_t at = 0;
  while (bytes.size() - at >= 9) {
    const char kind = bytes[at];
    uint32_t id = 0;
    uint32_t length = 0;
    std::memcpy(&id, bytes.data() + at + 1, 4);
    std::memcpy(&length, bytes.data() + at + 5, 4);
    at += 9;
    if (bytes.size() - at < length) return record;
    const std::string payload = bytes.substr(at, length);
    at += length;
    if (kind == 'S') {
      record.processId = id;
    } else if (kind == 'L') {
      record.commandLine = payload;
    } else if (kind == 'V') {
      record.argv.clear();
      for (size_t from = 0, nul; (nul = payload.find('\0', from)) != std::string::npos; from = nul + 1) {
        record.argv.push_back(payload.substr(from, nul - from));
      }
    } else if (kind == 'C') {
      byId[id] = record.connections.size();
      record.connections.emplace_back();
    } else if (byId.count(id) != 0) {
      StandInConnection& connection = record.connections[byId[id]];
      if (kind == 'M') connection.messages.push_back(payload);
      if (kind == 'I') connection.impersonation = payload;
      if (kind == 'E') connection.ended = true;
    }
  }
  record.valid = at == bytes.size();
  return record;
}
