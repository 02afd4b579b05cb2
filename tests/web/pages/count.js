runs++;
