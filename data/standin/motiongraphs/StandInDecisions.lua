-- The stand-in hull's script decisions. Factories are called once per build
-- with (parameter, names, inputs, context) and give what their node stands
-- for; the decision they build is called with the context table, whose
-- slots names[variable] hold the graph's variables.
module("StandInDecisions", package.seeall)

-- The record the node carries (a transition of the graph).
function Transition(parameter)
  return parameter
end

-- How the hull leaves its gear deployment: moving off it goes straight on
-- (input 1); standing still, one time in `parameter` it checks its canopy
-- first (input 2) and says so with the "CanopyCheck" event.
function AfterDeploy(parameter, names, inputs)
  local onward, check = inputs[1], inputs[2]
  local speed = names.Speed
  local odds = parameter or 1
  return function(context)
    if context[speed] < 1 and context.Random(odds) == 1 then
      context.FireEvent("CanopyCheck")
      return check
    end
    return onward
  end
end
