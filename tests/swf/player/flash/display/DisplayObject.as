package flash.display {
// Declared for the compiler only, with no more than the test's game uses;
// the player supplies the real class at run time.
import flash.events.EventDispatcher;
public class DisplayObject extends EventDispatcher {
}
}
