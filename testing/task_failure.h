#pragma once

#include "testing/run_task.h"

#include <gtest/gtest.h>

#include <exception>

namespace testing {

// What a task that is to fail threw; a task that ends without failing is a
// failure of the test (and gives no exception).
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    ADD_FAILURE() << "the call did not fail";
    return {};
}

} // namespace testing
