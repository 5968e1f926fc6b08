// Work posted to the game thread from any thread, run by the game frame. The queue is process-wide and
// ready from program start, so that work posted before the game object exists waits for its first run.
#pragma once

#include <functional>
#include <string>

using GameTask = std::function<void()>;

// Appends the task; an empty task is ignored. Any thread.
void postToGameThread(GameTask task);
// Posts C_UpdateSDKInfo with a copy of the text; a null text is ignored. Any thread.
void postSDKInfoToScript(const char* text);
// Game thread: runs every task queued before the call, in queue order, without holding the queue's
// lock, so that a task may post another (which runs at the next call). Answers the number run.
int runPostedTasks();
// Drops every queued task (tests and shutdown).
void clearPostedTasks();
