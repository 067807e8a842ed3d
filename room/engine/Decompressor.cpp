/*
 * Unpacks zip archives one after another on a thread of its own and reports each outcome to the
 * engine handler from there. decompress copies the paths and posts decompress_i, which does the
 * work unless afterPending has raised abandoned_.
 */
#include "room/engine/Decompressor.h"

#include "common/UnzipToFolder.h"
#include "include/IOrvoEngineEventHandler.h"
#include "platform/thread/AsyncInvoker.h"
#include "platform/thread/Thread.h"

#include <cassert>

namespace orvo {

Decompressor::Decompressor(EventHandlerSlot<IOrvoEngineEventHandler>& handler)
    : handler_(handler),
      invoker_(std::make_unique<AsyncInvoker>()),
      thread_(std::make_shared<Thread>()) {
    thread_->SetName("decompress_thread", nullptr);
    thread_->Start();
}

// Stopping first lets a running extraction finish while the members it uses still exist.
Decompressor::~Decompressor() {
    stop();
}

void Decompressor::decompress(const char* zipPath, const char* destDir) {
    if (!invoker_)
        return;
    // The paths are copied because the caller's pointers may be gone when the task runs; null
    // becomes an empty text.
    invoker_->AsyncInvoke(thread_.get(),
                          [this, zip = std::string(zipPath ? zipPath : ""),
                           dest = std::string(destDir ? destDir : "")] { decompress_i(zip, dest); });
}

bool Decompressor::isCurrent() const {
    return thread_->IsCurrent();
}

std::string Decompressor::threadName() const {
    return thread_->name();
}

void Decompressor::stop() {
    thread_->Stop();
}

void Decompressor::afterPending(std::function<void()> task) {
    // Set before posting, and never reset. With A running and B and C queued, A still finishes and
    // reports, B and C return at once, and then task runs.
    abandoned_ = true;
    invoker_->AsyncInvoke(thread_.get(), std::move(task));
}

void Decompressor::decompress_i(const std::string& zipPath, const std::string& destDir) {
    assert(thread_->IsCurrent());
    if (abandoned_)
        return;
    // The destination comes first here, the reverse of this method's own order.
    const bool ok = unzipToFolder(destDir.c_str(), zipPath.c_str());
    handler_.call([&](IOrvoEngineEventHandler* handler) {
        handler->onDecompressResult(zipPath.c_str(), ok);
    });
}

} // namespace orvo
