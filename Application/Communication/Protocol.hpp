#pragma once

namespace Protocol {
}
