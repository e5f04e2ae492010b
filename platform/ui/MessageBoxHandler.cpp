#include "platform/ui/MessageBoxHandler.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex& HandlerMutex() {
    static std::mutex m;
    return m;
}

MessageBoxHandler& Installed() {
    static MessageBoxHandler handler;
    return handler;
}

int HeadlessAnswer(const MessageBoxRequest& request) {
    std::fprintf(stderr, "[message] %s\n", request.text.c_str());
    return request.askOkCancel ? kMessageBoxOk : kMessageBoxCancel;
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(HandlerMutex());
    return std::exchange(Installed(), std::move(handler));
}

int ShowMessageBoxRequest(const MessageBoxRequest& request) {
    MessageBoxHandler handler;
    {
        std::lock_guard lock(HandlerMutex());
        handler = Installed();
    }
    const int answer = handler ? handler(request) : HeadlessAnswer(request);
    // Only an explicit OK counts as yes.
    return answer == kMessageBoxOk && request.askOkCancel ? kMessageBoxOk : kMessageBoxCancel;
}

}  // namespace platform
