#include "Protocol.hpp"
