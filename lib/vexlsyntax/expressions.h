// Every expression node of the native syntax tree.
#pragma once

#include "lib/vexlsyntax/expr_call.h"
#include "lib/vexlsyntax/expr_collection.h"
#include "lib/vexlsyntax/expr_conditional.h"
#include "lib/vexlsyntax/expr_for.h"
#include "lib/vexlsyntax/expr_operation.h"
#include "lib/vexlsyntax/expr_splat.h"
#include "lib/vexlsyntax/expr_template.h"
#include "lib/vexlsyntax/expr_traversal.h"
#include "lib/vexlsyntax/node.h"
