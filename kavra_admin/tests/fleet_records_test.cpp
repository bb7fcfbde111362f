#include "kavra_admin/models/machine.h"
