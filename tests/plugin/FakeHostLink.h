// A scripted host for the plug-in core: fixed query answers (or failures) and a trace log.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/HostLink.h"

namespace vantor::test {

class FakeHostLink : public HostLink {
public:
    // Query `id` succeeds with `answer`; unanswered queries fail.
    void answer(int32_t id, int64_t value) { answers_[id] = value; }
    void fail(int32_t id) { answers_.erase(id); }

    bool queryWinamp(int32_t id, int64_t& out) override {
        queries.push_back(id);
        auto it = answers_.find(id);
        if (it == answers_.end()) return false;
        out = it->second;
        return true;
    }
    void trace(std::string_view line) override { traces.emplace_back(line); }

    std::vector<int32_t> queries;
    std::vector<std::string> traces;

private:
    std::map<int32_t, int64_t> answers_;
};

}  // namespace vantor::test
