#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/data/data.h"
#include "platform/log/log.h"
#include "platform/notify/notify.h"
#include "platform/wire/wire.h"

namespace engine::notify {
namespace {

std::string Json(const std::string& text) {
    return wire::JsonString(text);
}

class FileNotifier final : public Notifier {
public:
    explicit FileNotifier(std::string file) : file_(std::move(file)) {}

    void Schedule(const Notification& notification) override {
        std::vector<Notification> all = Pending();
        std::erase_if(all, [&](const Notification& n) { return n.id == notification.id; });
        all.push_back(notification);
        Write(all);
    }
    void Cancel(int id) override {
        std::vector<Notification> all = Pending();
        const std::size_t before = all.size();
        std::erase_if(all, [&](const Notification& n) { return n.id == id; });
        if (all.size() != before) Write(all);
    }
    std::vector<Notification> Pending() const override {
        std::vector<Notification> all;
        if (!std::filesystem::exists(file_)) return all;
        data::Document d = data::Document::Load(file_, "reminders");
        for (const data::Value& item : d.root().List("pending")) {
            Notification n;
            n.id = item.Get<int>("id", 0);
            n.fireAt = item.Get<std::int64_t>("fireAt", 0);
            n.repeatSeconds = item.Get<std::int64_t>("repeatSeconds", 0);
            n.title = item.Get<std::string>("title", "");
            n.text = item.Get<std::string>("text", "");
            all.push_back(std::move(n));
        }
        return all;
    }

private:
    void Write(const std::vector<Notification>& all) {
        std::string out = "{\"pending\":[";
        for (const Notification& n : all) {
            if (out.back() == '}') out += ',';
            out += "{\"id\":" + std::to_string(n.id) + ",\"fireAt\":" + std::to_string(n.fireAt) +
                   ",\"repeatSeconds\":" + std::to_string(n.repeatSeconds) + ",\"title\":" + Json(n.title) +
                   ",\"text\":" + Json(n.text) + "}";
        }
        out += "]}\n";
        const std::string temporary = file_ + ".tmp";
        {
            std::ofstream f(temporary, std::ios::binary | std::ios::trunc);
            f << out;
            if (!f.flush()) {
                LogWarning("reminders: cannot write ", temporary);
                return;
            }
        }
        std::error_code error;
        std::filesystem::rename(temporary, file_, error);
        if (error) LogWarning("reminders: cannot replace ", file_, ": ", error.message());
    }

    std::string file_;
};

}  // namespace

std::unique_ptr<Notifier> MakeFileNotifier(std::string file) {
    return std::make_unique<FileNotifier>(std::move(file));
}

}  // namespace engine::notify
