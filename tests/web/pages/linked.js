order.push("linked");
