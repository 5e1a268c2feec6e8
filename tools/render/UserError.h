#pragma once

#include <stdexcept>

namespace duzozod
{
    // A failure that the user can act on. Its message is one line, fit to print as it is.
    struct UserError : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };
}
