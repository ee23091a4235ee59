/*
 * The constructor starts a thread in Run that sleeps until Changed or Stop. Each wake saves once
 * and then pauses for the interval, so several Changed calls during a save or pause merge into one
 * later save. Stop sets stopping_, joins the thread, and saves a last time on the caller's thread.
 */
#include "virtual/PagesSaver.h"

PagesSaver::PagesSaver(std::shared_ptr<VirtualAdapter> adapter, std::filesystem::path file, std::chrono::milliseconds interval,
                       std::function<void(const std::string&)> log)
    : adapter_(std::move(adapter)), file_(std::move(file)), interval_(interval), log_(std::move(log)), thread_([this] { Run(); }) {
}

PagesSaver::~PagesSaver() {
    Stop();
}

void PagesSaver::Changed() {
    {
        std::lock_guard lock(mutex_);
        changed_ = true;
    }
    wake_.notify_all();
}

bool PagesSaver::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return true;
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    return adapter_->SavePages(file_);
}

void PagesSaver::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return changed_ || stopping_; });
        if (stopping_)
            return;
        changed_ = false;
        // The lock is released during the save so Changed never blocks on the file.
        lock.unlock();
        const bool saved = adapter_->SavePages(file_);
        if (!saved && log_)
            log_("could not save the pages to " + file_.string());
        lock.lock();
        // Blocks stored meanwhile wait for the next save.
        wake_.wait_for(lock, interval_, [this] { return stopping_; });
    }
}
