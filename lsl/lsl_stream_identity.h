// Who a stream on the Lab Streaming Layer is: its name, its type and the
// uid liblsl makes for each outlet. The gateway's own outlets are listed
// this way so that a subscription can tell them from another program's.
#pragma once

#include <string>

struct LslStreamIdentity {
    std::string name;
    std::string type;
    std::string uid;
};
